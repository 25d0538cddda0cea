// The command table: one function per command, each reading its arguments
// in order, calling its body and giving exactly one answer.
#include "app/dispatch.h"

#include <array>
#include <atomic>
#include <exception>
#include <memory>

#include "app/command_args.h"
#include "app/inspect_system.h"
#include "app/installer_state.h"
#include "app/launcher_list.h"
#include "app/messages.h"
#include "app/open_folder.h"
#include "app/run_install.h"
#include "app/services.h"
#include "installer/engine/install_plan.h"
#include "installer/engine/mode_switch.h"
#include "installer/json/writer.h"
#include "installer/launchers/open_launcher.h"
#include "installer/launchers/servers_dat.h"
#include "installer/records/records.h"
#include "installer/settings/commands.h"
#include "installer/settings/folders.h"
#include "installer/settings/messages.h"
#include "installer/settings/validation.h"

namespace zr::app {
namespace {

using Answer = CommandAnswer;

Answer null_answer() { return {true, "null"}; }
Answer error_answer(std::string text) { return {false, std::move(text)}; }

template <class T, class Writer>
Answer record_answer(const T& value, Writer writer) {
  std::string text;
  writer(text, value);
  return {true, std::move(text)};
}

// An answer's text must itself be JSON, so a present string, even an empty one, goes through the
// JSON writer, and only an absent one becomes null.
Answer text_or_null(const std::optional<std::string>& text) {
  if (!text) return null_answer();
  std::string out;
  json::write_string(out, *text);
  return {true, std::move(out)};
}

// A Status carries no value, so success is answered with the JSON text null and failure with the
// plain error text.
Answer status_answer(const Status& status) {
  return status.ok() ? null_answer() : error_answer(status.error());
}

// `var` names the declared variable, so it cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZR_TRY_ARG(var, expr) \
  auto var = (expr);          \
  if (!var.ok()) return error_answer(var.error())
// NOLINTEND(bugprone-macro-parentheses)

// ---- ordinary commands: answered by their body, on the delivering thread or
// (marked Runs::worker in the table) on a worker ----

Answer cmd_select_folder(const CommandContext& ctx, const CommandArgs& args) {
  // On a bad argument the macro returns the error answer from this function, so the folder dialog
  // is not opened. An absent or null key is no error and arrives as an empty optional.
  ZR_TRY_ARG(initial_dir, args.optional_path_text("initialDir"));
  return text_or_null(settings::select_folder(ctx.host, initial_dir.value()));
}

Answer cmd_open_folder(const CommandContext& ctx, const CommandArgs& args) {
  ZR_TRY_ARG(path, args.path_text("path"));
  return status_answer(open_folder(ctx.host, path.value()));
}

Answer cmd_list_windows_folders(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(path, args.optional_path_text("path"));
  auto listing = settings::list_windows_folders(path.value());
  if (!listing.ok()) return error_answer(listing.error());
  return record_answer(listing.value(), records::folder_listing_to_json);
}

Answer cmd_list_available_launchers(const CommandContext&, const CommandArgs&) {
  return record_answer(list_available_launchers(), records::launcher_instances_to_json);
}

Answer cmd_open_launcher(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(id, args.text("id"));
  return status_answer(launchers::open_launcher(id.value()));
}

Answer cmd_scan_environment(const CommandContext&, const CommandArgs&) {
  return record_answer(settings::scan_environment(), records::environment_scan_to_json);
}

Answer cmd_resolve_mc_dir(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(dir, args.path_text("userSelectedDir"));
  return record_answer(settings::resolve_mc_dir(dir.value()), records::mc_dir_resolution_to_json);
}

Answer cmd_ensure_server_entry(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(dir, args.path_text("userSelectedDir"));
  auto entry = launchers::add_server_entry(dir.value());
  if (!entry.ok()) return error_answer(entry.error());
  return record_answer(entry.value(), records::server_entry_result_to_json);
}

Answer cmd_get_mode_state(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(dir, args.path_text("userSelectedDir"));
  auto state = engine::read_mode_state(dir.value());
  if (!state.ok()) return error_answer(state.error());
  return record_answer(state.value(), records::mode_state_to_json);
}

Answer cmd_switch_mode(const CommandContext& ctx, const CommandArgs& args) {
  ZR_TRY_ARG(dir, args.path_text("userSelectedDir"));
  // Both arguments are read before the running check, so a bad argument is reported even while an
  // operation is in progress.
  ZR_TRY_ARG(target, args.text("targetMode"));
  // The swap moves the very folders a running install or uninstall works on.
  if (ctx.installer_state.operation_running()) return error_answer(std::string(msg::kOperationRunning));
  auto switched = engine::perform_mode_switch(dir.value(), target.value());
  if (!switched.ok()) return error_answer(switched.error());
  return record_answer(switched.value(), records::mode_switch_result_to_json);
}

Answer cmd_load_settings(const CommandContext&, const CommandArgs&) {
  return record_answer(settings::load_settings(), records::installer_settings_to_json);
}

Answer cmd_save_settings(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(settings, args.settings("settings"));
  // A stored path cut at a NUL would later name another folder or file.
  if (settings::settings_paths_have_nul(settings.value()))
    return error_answer(std::string(settings::msg::kPathHasNul));
  return status_answer(settings::save_settings(settings.value()));
}

Answer cmd_validate_paths(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(settings, args.settings("settings"));
  return record_answer(settings::validate_paths(settings.value()), records::path_validation_to_json);
}

Answer cmd_plan_install(const CommandContext&, const CommandArgs& args) {
  ZR_TRY_ARG(request, args.record<records::InstallRequest>("request", records::install_request_from_json));
  // Built once, on the first call. The language makes this initialization thread-safe, which
  // matters because this body runs on workers and two plans may start together.
  static const run::StepServices kServices = real_step_services();
  return record_answer(engine::build_install_plan(request.value(), kServices), records::install_plan_to_json);
}

Answer cmd_get_launch_options(const CommandContext& ctx, const CommandArgs&) {
  return record_answer(ctx.launch_state, records::launch_runtime_state_to_json);
}

Answer cmd_cancel_install(const CommandContext& ctx, const CommandArgs&) {
  // The bare words are complete JSON values. The answer is ok in both cases: whether something was
  // cancelled is the result, not an error.
  return {true, cancel_install(ctx.installer_state) ? "true" : "false"};
}

// ---- asynchronous commands: answer later from a worker ----

void cmd_run_install(const CommandContext& ctx, const CommandArgs& args, const Responder& respond) {
  auto request = args.record<records::InstallRequest>("request", records::install_request_from_json);
  // A bad request is answered at once on the delivering thread, before any worker is involved.
  if (!request.ok()) return respond(error_answer(request.error()));
  // The record is moved out of the local Result, which is gone when this function returns, while
  // the job may still be working on the request.
  run_install(ctx.host, ctx.installer_state, ctx.tasks, std::move(request).value(), engine_install_job(),
              respond);
}

void cmd_inspect_system(const CommandContext& ctx, const CommandArgs& args, const Responder& respond) {
  auto request =
      args.record<records::SystemProfileRequest>("request", records::system_profile_request_from_json);
  if (!request.ok()) return respond(error_answer(request.error()));
  // These paths come out of a record and not through path_text(), so the NUL check has to be made
  // here. It runs before the request is moved away below.
  if (request.value().minecraft_dir.find('\0') != std::string::npos ||
      request.value().java_path.find('\0') != std::string::npos) {
    return respond(error_answer(std::string(settings::msg::kPathHasNul)));
  }
  inspect_system(ctx.host, ctx.tasks, std::move(request).value(), machine_profile_collector(), respond);
}

#undef ZR_TRY_ARG

using SyncBody = Answer (*)(const CommandContext&, const CommandArgs&);
using AsyncBody = void (*)(const CommandContext&, const CommandArgs&, const Responder&);

// Where an ordinary command's body runs.
enum class Runs {
  here,    // on the delivering thread: quick, touches neither network nor other programs
  worker,  // may wait on the network or on a child process (Java), so never on the UI thread
};

// One table row. Exactly one of `sync` and `async` must be set. `runs` matters only for a sync
// body: dispatch_command tests it before it looks at `async`, so an async row marked Runs::worker
// would end in a call through a null `sync`. Async rows therefore keep the default and start their
// own worker.
struct Command {
  std::string_view name;
  SyncBody sync = nullptr;
  AsyncBody async = nullptr;
  Runs runs = Runs::here;
};

// The size must equal the number of rows. A larger one would leave a last entry with an empty name
// and no body, which an empty command name would then match; a smaller one does not compile. Names
// must be unique, because the search stops at the first match. A worker row spells out nullptr for
// `async` only to reach the fourth field.
constexpr std::array<Command, 18> kCommands{{
    {"select_folder", cmd_select_folder},
    {"open_folder", cmd_open_folder},
    {"list_windows_folders", cmd_list_windows_folders},
    {"list_available_launchers", cmd_list_available_launchers},
    {"open_launcher", cmd_open_launcher},
    {"scan_environment", cmd_scan_environment, nullptr, Runs::worker},
    {"inspect_system", nullptr, cmd_inspect_system},
    {"resolve_mc_dir", cmd_resolve_mc_dir},
    {"ensure_ziduravadurer_server_entry", cmd_ensure_server_entry},
    {"get_mode_state", cmd_get_mode_state},
    {"switch_mode", cmd_switch_mode},
    {"load_settings", cmd_load_settings},
    {"save_settings", cmd_save_settings},
    {"validate_paths", cmd_validate_paths, nullptr, Runs::worker},
    {"plan_install", cmd_plan_install, nullptr, Runs::worker},
    {"run_install", nullptr, cmd_run_install},
    {"get_launch_options", cmd_get_launch_options},
    {"cancel_install", cmd_cancel_install},
}};

// The pointer leads into the static table, so it stays valid for a worker that outlives the
// dispatching call.
const Command* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// Turns an exception from the body into an error answer, so the worker has something to hand to
// the responder in either case. It calls `sync` without a check, so it may be used only for rows
// that have one.
Answer run_body(const CommandContext& context, const Command& command, const CommandArgs& args) {
  try {
    return command.sync(context, args);
  } catch (const std::exception& e) {
    return error_answer("Command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return error_answer("Command " + std::string(command.name) + " failed.");
  }
}

// Runs an ordinary command's body on a thread of its own and answers from there.
void run_on_worker(const CommandContext& context, const Command& command, const nlohmann::json& args,
                   const Responder& respond) {
  try {
    // The worker may start after the caller has returned, so `args` and `respond` are captured as
    // copies. Copying `context` copies only its references, which name objects that live for the
    // whole process, and `command` may stay a reference because it lies in the static table. The
    // CommandArgs is built inside the lambda because it keeps a reference to the JSON, which must
    // be the lambda's copy and not the caller's.
    context.tasks.spawn([context, &command, args, respond] {
      respond(run_body(context, command, CommandArgs(command.name, args)));
    });
  } catch (const std::exception& e) {
    // When the worker cannot be started no body will run, so the error is answered from here and
    // the command still gets its answer.
    respond(error_answer(msg::ended_abnormally(command.name, e.what())));
  }
}

// Drops every answer after the first, whichever thread gives it.
Responder answer_once(Responder respond) {
  // A std::function can be copied, and its copies must agree on whether an answer was given. They
  // share one flag through the pointer; an atomic held by value could not be copied at all.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [answered, respond = std::move(respond)](CommandAnswer answer) {
    // exchange() sets the flag and gives its old value in one step. The first caller sees false
    // and goes on; a later one sees true and is dropped, even when two threads arrive together.
    if (answered->exchange(true)) return;
    respond(std::move(answer));
  };
}

}  // namespace

// Combines the two ways to a worker: inspect_system counts through its async body although its
// `runs` is `here`, and plan_install counts through Runs::worker. An unknown name gives false.
bool answers_from_worker(std::string_view name) {
  const Command* command = find_command(name);
  return command != nullptr && (command->async != nullptr || command->runs == Runs::worker);
}

bool dispatch_command(const CommandContext& context, std::string_view name, const nlohmann::json& args,
                      Responder respond) {
  const Command* command = find_command(name);
  // Leaves before `respond` is touched, so the shell can give its own error for an unknown name.
  if (!command) return false;
  // Wrapped before any body can run, because a body may answer and then throw. The handlers below
  // would then answer again, and that second answer is dropped.
  Responder once = answer_once(std::move(respond));
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  // Both choices are existing objects, so this binds a reference and copies nothing. The empty
  // object is static so that the reference has something lasting to name. With a null argument
  // value, for example, load_settings runs as usual and open_folder reports its missing `path`.
  const nlohmann::json& given = args.is_object() ? args : kNoArgs;
  if (command->runs == Runs::worker) {
    run_on_worker(context, *command, given, once);
    return true;
  }
  // This reader refers to the caller's JSON and lasts only for this call, so an async body must
  // take its request out before it returns, as both of them do.
  CommandArgs reader(command->name, given);
  try {
    if (command->async) {
      command->async(context, reader, once);
    } else {
      // The body has finished here, so the responder is called before dispatch_command returns.
      once(command->sync(context, reader));
    }
  } catch (const std::exception& e) {
    // Also catches an async body that throws on this thread, for instance while reading its
    // request or setting up its work.
    once(error_answer("Command " + std::string(command->name) + " failed: " + e.what()));
  } catch (...) {
    once(error_answer("Command " + std::string(command->name) + " failed."));
  }
  return true;
}

}  // namespace zr::app
