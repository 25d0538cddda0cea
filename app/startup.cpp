/*
 * Parses the arguments, builds the application context and then lends the thread to the shell,
 * which calls back for the start-up hook and for commands. The managed state is created before the
 * shell runs and outlives it, since commands and their workers use it. When the shell returns, its
 * status picks the exit code, and tasks still active decide between a normal return and an
 * immediate exit.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/installer_state.h"
#include "app/launch_options.h"
#include "app/setup_hook.h"
#include "app/task_runner.h"
#include "config/app_context.h"
#include "installer/host/host.h"
#include "installer/records/launcher_records.h"

namespace zr::app {
namespace {

constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;

void startup_error(const std::string& message) {
  std::fprintf(stderr, "ziduravadurer-setup: %s\n", message.c_str());
  std::fflush(stderr);
}

// Written by the context thread and read only after the join. An empty context means that building
// failed and error says why.
struct ContextJob {
  std::optional<config::AppContext> context;
  std::string error;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context.emplace(config::build_app_context());
  } catch (const std::exception& e) {
    job->error = std::string("building the application context failed: ") + e.what();
  } catch (...) {
    job->error = "building the application context failed";
  }
  return nullptr;
}

// The context is built on a thread of its own with a fixed 8 MiB stack, so its
// construction never depends on the main thread's stack size.
Result<config::AppContext> build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail("unable to create thread with 8MiB stack");
  pthread_t thread;
  // A failed stack size skips pthread_create, so `thread` is set only when started is true; the
  // return below keeps the join from using it otherwise.
  bool started = pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
                 pthread_create(&thread, &attr, context_thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail("unable to create thread with 8MiB stack");
  // The new thread holds a pointer to job in this frame, so the frame must not end before the
  // thread does.
  pthread_join(thread, nullptr);
  if (!job.context) return fail(job.error);
  return std::move(*job.context);
}

// The managed state, alive for the rest of the process.
struct ManagedState {
  InstallerState installer_state;
  records::LaunchRuntimeState launch_state;
  // Declared last and so destroyed first: its destructor waits for the tasks while the states they
  // refer to still exist.
  TaskRunner tasks;
};

}  // namespace

int run(Shell& shell, const std::vector<std::string>& args) {
  LaunchOptions options = parse_launch_options(args);
  auto state = std::make_unique<ManagedState>();
  state->launch_state = options.runtime;

  auto context = build_context_on_own_thread();
  if (!context.ok()) {
    startup_error(context.error());
    return kExitStartupFailed;
  }

  CommandContext commands{shell.host(), state->installer_state, state->launch_state, state->tasks};
  ShellCallbacks callbacks;
  callbacks.on_ready = [overrides = std::move(options.overrides)](host::Host& host) {
    Status hooked = setup_hook(host, overrides);
    if (!hooked.ok()) {
      startup_error(hooked.error());
      // on_ready returns nothing, so a failed hook cannot be reported through the shell; the
      // process ends here without running destructors.
      std::_Exit(kExitStartupFailed);
    }
  };
  callbacks.on_command = [commands](std::string_view name, const nlohmann::json& command_args,
                                    Responder respond) {
    return dispatch_command(commands, name, command_args, std::move(respond));
  };

  Status ran = shell.run(context.value(), std::move(callbacks));
  int code = ran.ok() ? kExitOk : kExitStartupFailed;
  if (!ran.ok()) startup_error(ran.error());
  if (state->tasks.active() > 0) {
    // Nothing runs at exit: a run still in progress ends with the process and
    // leaves its lock and resume files in the game folder.
    std::fflush(nullptr);
    // A normal return would destroy the state, and ~TaskRunner would block until the running task
    // ended.
    std::_Exit(code);
  }
  return code;
}

int run(Shell& shell, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run(shell, args);
}

}  // namespace zr::app
