#include "installer/engine/run_job.h"

#include "base/text.h"
#include "installer/engine/backups.h"
#include "installer/engine/copy_steps.h"
#include "installer/engine/cut_run_leftovers.h"
#include "installer/engine/install_steps.h"
#include "installer/engine/installed_files.h"
#include "installer/engine/messages.h"
#include "installer/engine/mode_switch.h"
#include "installer/run/engine_paths.h"
#include "installer/run/reporting.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/install_lock.h"
#include "installer/settings/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/settings_file.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/validation.h"
#include "platform/process_identity.h"
#include "platform/user_dirs.h"

namespace zr::engine {

namespace fs = std::filesystem;

std::optional<fs::path> performance_file_path() {
  auto base = platform::local_data_dir();
  if (!base) return std::nullopt;
  return *base / "ZiduravaduRER" / "ZiduravaduRER" / "data" / std::string(run::kPerformanceFileName);
}

// A run that stopped for the archive password keeps its copy of the archive:
// the interface asks for the password and runs again from that copy.
bool stopped_for_archive_password(const run::RunResult<std::string>& outcome) {
  return !outcome.ok() && outcome.error().needs_archive_password();
}

void discard_run_work(const run::RunContext& ctx) {
  if (!ctx.work_dir) return;
  // Only a folder of this run under the work root: resuming a download needs
  // its cache, not the run's archive copy or its extracted files.
  const fs::path root = settings::work_root_dir();
  if (ctx.work_dir->parent_path() != root) return;
  std::error_code ec;
  if (fs::is_symlink(*ctx.work_dir, ec)) return;
  fs::remove_all(*ctx.work_dir, ec);
  remove_stale_work_dirs(root);
}

namespace {

// A retry after a password stop runs from the copy the stopped run kept. Once
// this run no longer needs it, that earlier folder goes too: otherwise every
// wrong password would leave a whole archive behind until a later program run.
void discard_earlier_run_copy(const run::RunContext& ctx) {
  const std::string local = base::trim_copy(ctx.inputs.settings.local_archive_path);
  if (local.empty()) return;
  const fs::path dir = base::path_from_utf8(local).lexically_normal().parent_path();
  if (dir.parent_path() != settings::work_root_dir().lexically_normal()) return;
  if (ctx.work_dir && dir == ctx.work_dir->lexically_normal()) return;
  // Only a folder this process made: another running copy of the program may
  // still be waiting on its own.
  const auto owner = settings::run_work_dir_owner(dir);
  if (!owner || *owner != platform::current_process().pid) return;
  std::error_code ec;
  if (fs::is_symlink(dir, ec)) return;
  fs::remove_all(dir, ec);
}

}  // namespace

run::RunResult<std::string> run_uninstall_steps(run::RunContext& ctx) {
  const auto game = ctx.game_dir();
  run::begin_step(ctx, 1, msg::kUninstallSteps[0]);
  run::log_line(ctx, msg::kUninstallConfirmed);
  run::complete_step(ctx, 1);

  run::begin_step(ctx, 2, msg::kUninstallSteps[1]);
  // The folder will hold neither mode's files: no later install may take it
  // for the vanilla snapshot, whatever the marker says.
  if (auto journal = write_run_journal(ctx); !journal) return std::move(journal).take_failure();
  if (auto backed = step_backup_existing_folders(ctx); !backed) return std::move(backed).take_failure();
  run::complete_step(ctx, 2);

  run::begin_step(ctx, 3, msg::kUninstallSteps[2]);
  for (auto name : modpack_folders()) {
    std::error_code ec;
    const auto folder = game / name;
    if (fs::is_directory(folder, ec)) fs::remove_all(folder, ec);
  }
  run::complete_step(ctx, 3);

  run::begin_step(ctx, 4, msg::kUninstallSteps[3]);
  for (auto name : settings::kVersionMarkerNames) {
    std::error_code ec;
    // A folder of that name is not a version file: leave it.
    if (!fs::is_directory(fs::symlink_status(game / name, ec))) fs::remove(game / name, ec);
  }
  // The player's options are not ours to delete: they go to a backup of their own.
  // A backup that fails leaves the file where it is.
  (void)back_up_file(ctx, settings::kOptionsFileName, BackupKind::move).ok();
  run::complete_step(ctx, 4);

  run::begin_step(ctx, 5, msg::kUninstallSteps[4]);
  run::remove_resume_progress(game);
  run::emit_progress(ctx, "done", 5, msg::kUninstallDone, 100, 100);
  return std::string(msg::kUninstallDone);
}

records::OperationResult operation_result_from(const run::RunResult<std::string>& outcome) {
  records::OperationResult result;
  if (outcome.ok()) {
    result.success = true;
    result.message = outcome.value();
    return result;
  }
  result.message = outcome.error().message;
  result.requires_confirmation = outcome.error().needs_confirmation();
  result.cancelled = outcome.error().is_cancelled();
  return result;
}

records::OperationResult run_install_job(host::Host& host, records::InstallRequest request,
                                         host::CancelToken cancel_token, const run::StepServices& services) {
  run::RunInputs inputs{.settings = settings::effective_settings(request.settings),
                        .action = request.action,
                        .host = &host,
                        .cancel_token = std::move(cancel_token)};
  // Nothing may be created for a folder text that names no usable folder.
  if (auto problem = settings::game_folder_text_problem(inputs.settings.minecraft_dir)) {
    return records::OperationResult{false, std::string(*problem), false, false};
  }
  if (settings::settings_paths_have_nul(request.settings)) {
    return records::OperationResult{false, std::string(settings::msg::kPathHasNul), false, false};
  }
  const auto game = base::path_from_utf8(inputs.settings.minecraft_dir);
  inputs.force_reinstall = request.force_reinstall;
  inputs.skip_steps.insert(request.skip_steps.begin(), request.skip_steps.end());
  inputs.services = &services;

  const std::string stamp = settings::timestamp_compact();
  const auto logs = run::run_logs_dir(game);
  std::error_code ec;
  fs::create_directories(logs, ec);
  const char* word = request.action == records::InstallAction::uninstall ? "uninstall_" : "install_";
  inputs.log_path = logs / (word + stamp + ".log");
  inputs.performance_path = performance_file_path();
  run::RunContext ctx(std::move(inputs));
  ctx.resume = run::initial_resume_record(stamp);
  ctx.progress.load_history();

  auto lock = settings::acquire_install_lock(game);
  if (!lock) return records::OperationResult{false, lock.error(), false, false};
  auto& acquired = lock.value();
  if (!acquired) return records::OperationResult{false, std::string(msg::kLockPresent), false, false};

  run::RunResult<std::string> outcome = std::string();
  {
    // Held to the end of this scope, exceptions included.
    settings::InstallLock held = std::move(*acquired);
    // A mode switch cut off earlier holds entries this run would back up or replace.
    recover_pending_switches(game);
    remove_cut_run_leftovers(game);
    outcome = request.action == records::InstallAction::uninstall ? run_uninstall_steps(ctx)
                                                                  : run_install_steps(ctx);
    // Only once the run has succeeded: until then the backups may be the
    // only copy of what the folder held.
    if (outcome.ok()) {
      shrink_backups(game,
                     request.action == records::InstallAction::install ? ctx.installed_record : std::nullopt);
    }
    if (!outcome.ok() && outcome.error().is_failed()) {
      // The answer carries the cause to the page; the run log and the logs
      // panel get it too, so a failed run's log says why it ended.
      run::log_line(ctx, std::string(msg::kRunFailedAtStep) + std::to_string(ctx.current_step) + ": " +
                             outcome.error().message);
    }
    // Saved while the lock is still held, so no second run can interleave.
    const bool password_stop = stopped_for_archive_password(outcome);
    if (!outcome.ok()) {
      run::save_resume_progress(ctx);
      if (!password_stop) discard_run_work(ctx);
    }
    // A password stop before this run made its own copy still needs the earlier one.
    const bool own_copy =
        ctx.archive_path && ctx.work_dir && ctx.archive_path->parent_path() == *ctx.work_dir;
    if (!password_stop || own_copy) discard_earlier_run_copy(ctx);
  }
  return operation_result_from(outcome);
}

}  // namespace zr::engine
