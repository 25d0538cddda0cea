#include "installer/engine/install_steps.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/engine/backups.h"
#include "installer/engine/copy_steps.h"
#include "installer/engine/messages.h"
#include "installer/engine/neoforge_profile.h"
#include "installer/engine/preflight.h"
#include "installer/records/launcher_kinds.h"
#include "installer/run/engine_paths.h"
#include "installer/run/reporting.h"
#include "installer/run/step_services.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/java_detect.h"
#include "installer/settings/version_marker.h"
#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/path_arg.h"
#include "platform/process.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
  return fmt::format(fmt::runtime(pattern), args...);
}

void progress(run::RunContext& ctx, std::uint8_t step, std::string_view text, std::uint8_t percent) {
  run::emit_progress(ctx, "progress", step, text, percent,
                     run::overall_progress(ctx.total_steps, step, percent));
}

bool extension_is(const fs::path& path, std::string_view word) {
  const std::string ext = platform::path_arg(path.extension());
  if (ext.size() != 4 || ext[0] != '.') return false;
  const std::string bare = ext.substr(1);
  return base::is_valid_utf8(bare) && base::ascii_iequals(bare, word);
}

// Cancel check, begin_step and skip check of a step the sequence runs itself.
// Answers true when the work should run.
run::RunResult<bool> enter_step(run::RunContext& ctx, std::uint8_t step) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  run::begin_step(ctx, step, msg::kInstallSteps[step - 1]);
  if (ctx.is_skipped(step)) {
    run::log_line(ctx, msg::kSkipTexts[step - 1]);
    return false;
  }
  return true;
}

run::StepResult version_check(run::RunContext& ctx) {
  const std::string& channel = ctx.inputs.settings.archive_channel;
  const run::OnlineVersionResult fetched = ctx.step_services().fetch_online_version(ctx.inputs.settings);
  if (fetched.error) run::log_line(ctx, *fetched.error);
  const std::string online = fetched.version.value_or("");
  const std::string online_cmp = settings::comparable_version(online, channel);
  ctx.online_version = online_cmp;
  ctx.resume["online_version"] = online_cmp;
  run::save_resume_progress(ctx);
  const std::string local = settings::read_installed_version(ctx.game_dir());
  const std::string local_cmp = settings::comparable_version(local, channel);
  if (online_cmp.empty()) {
    run::log_line(ctx, format(msg::kProceedWithoutOnline, settings::display_version(local, channel)));
  } else if (online_cmp == local_cmp) {
    if (!ctx.inputs.force_reinstall)
      return run::RunError::confirmation_required(std::string(msg::kNeedsReinstallConfirmation));
    run::log_line(ctx, msg::kForceReinstall);
  } else {
    run::log_line(ctx, format(msg::kUpdating, settings::display_version(local, channel),
                              settings::display_version(online, channel)));
  }
  progress(ctx, 1, msg::kVersionChecked, 100);
  return {};
}

run::StepResult extract_step(run::RunContext& ctx) {
  if (!ctx.archive_path) return run::run_failed(msg::kNoArchive);
  if (!ctx.work_dir) return run::run_failed(msg::kNoWorkDir);
  const fs::path extracted = *ctx.work_dir / "extracted";
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(extracted, ec))) fs::remove_all(extracted, ec);
  if (auto made = settings::ensure_dir(extracted); !made) return run::run_error_from_io(made.error());
  if (base::is_blank(ctx.inputs.settings.archive_password))
    return run::RunError::archive_password(std::string(msg::kPasswordRequired));
  if (!extension_is(*ctx.archive_path, "zip")) return run::run_failed(msg::kNotZip);
  run::log_line(ctx, msg::kExtractingVia);
  progress(ctx, 3, msg::kExtracting, 2);
  auto done = ctx.step_services().extract_archive(ctx, *ctx.archive_path, extracted);
  if (!done) {
    if (done.error().is_cancelled()) return done;
    run::log_line(ctx, format(msg::kBuiltinFailed, done.error().message));
    return run::RunError::failed(format(msg::kExtractionFailed, done.error().message), done.error().cause);
  }
  // An archive without any of the modpack folders (an empty one, say) would
  // have the backup move the player's folders aside for nothing in their place.
  const bool holds_modpack =
      std::any_of(modpack_folders().begin(), modpack_folders().end(), [&](std::string_view name) {
        std::error_code probe_ec;
        return fs::is_directory(extracted / name, probe_ec);
      });
  if (!holds_modpack) return run::run_failed(msg::kNoModpackFolders);
  ctx.extracted_dir = extracted;
  const std::string text = base::path_text(extracted);
  ctx.resume["extracted_dir"] = text;
  run::save_resume_progress(ctx);
  run::log_line(ctx, format(msg::kExtractedTo, text));
  progress(ctx, 3, msg::kExtractionComplete, 100);
  return {};
}

run::StepResult run_java_installer(const fs::path& installer) {
  std::vector<std::string> argv;
  if (extension_is(installer, "msi")) {
    argv = {"msiexec", "/i", platform::path_arg(installer)};
  } else {
    argv = {platform::path_arg(installer)};
  }
  // Started from an argument vector, never a shell line; the installer keeps
  // our standard handles so it can show itself. An installer that asks for
  // administrator rights goes through the system's elevation prompt.
  platform::ProcessOptions options;
  options.elevate_when_required = true;
  auto child = platform::ChildProcess::start(argv, options);
  if (!child) return run::run_error_from_io(child.error());
  auto status = child->wait();
  if (!status) return run::run_error_from_io(status.error());
  if (!status->success()) return run::run_failed(msg::kJavaInstallerFailed);
  return {};
}

run::StepResult java_readiness(run::RunContext& ctx) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  const std::string found = ctx.step_services().detect_java(ctx.inputs.settings.java_path);
  if (!found.empty()) {
    run::log_line(ctx, format(msg::kJavaFound, found));
    return {};
  }
  if (!ctx.extracted_dir) return run::run_failed(msg::kNothingExtractedJava);
  const auto installer = settings::find_bundled_java_installer(*ctx.extracted_dir);
  if (!installer) return run::run_failed(msg::kNoJavaInstaller);
  run::log_line(ctx, format(msg::kRunningJavaInstaller, base::path_text(*installer)));
  if (auto ran = run_java_installer(*installer); !ran) return ran;
  if (ctx.step_services().detect_java(ctx.inputs.settings.java_path).empty())
    return run::run_failed(msg::kJavaStillMissing);
  run::log_line(ctx, msg::kJavaReady);
  return {};
}

// Whether the game folder's current entries may become the vanilla snapshot.
// Never while an earlier install is unfinished (its pack files may be in the
// folder, whatever the marker says), nor while the folder is in modpack mode
// (it holds the pack, also when the vanilla snapshot is missing); "nothing
// installed" counts only while no mode marker exists, since an install without
// an online version, and an uninstall, leave the version at "none" but the
// marker in place. An uninstall on a folder no install ever marked left the
// player's own files only: the first install takes them.
bool refresh_vanilla_snapshot(const fs::path& game, const fs::path& vanilla) {
  std::error_code ec;
  const bool exists = fs::is_directory(vanilla, ec);
  if (auto journal = read_run_journal(game))
    return journal->uninstall && !exists && !mode_marker_present(game);
  if (read_mode_marker(game)) return true;
  if (mode_marker_present(game)) return false;
  return !exists || base::ascii_iequals(settings::read_installed_version(game), "none");
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  auto left = platform::read_whole_file(a);
  auto right = platform::read_whole_file(b);
  return left && right && left.value() == right.value();
}

// An update begun in vanilla mode leaves what one begun in modpack mode would:
// the modpack mode's options, server list and version markers come back from
// the modpack snapshot (the pack folders are replaced by the pack anyway). The
// vanilla mode's own are in the vanilla snapshot, refreshed by this run or by
// the cut run this one finishes; one changed since goes to a backup first.
run::StepResult bring_back_modpack_mode_files(run::RunContext& ctx) {
  const auto game = ctx.game_dir();
  const auto modded = run::modded_snapshot_dir(game);
  const auto vanilla = run::vanilla_snapshot_dir(game);
  for (auto name : managed_entries()) {
    if (std::find(modpack_folders().begin(), modpack_folders().end(), name) != modpack_folders().end())
      continue;
    const auto entry = game / name;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(entry, ec)) && !same_bytes(entry, vanilla / name)) {
      if (auto kept = back_up_file(ctx, name, BackupKind::move); !kept) return kept;
    }
    if (settings::entry_exists(modded / name)) {
      if (auto copied = settings::copy_entry(modded / name, entry); !copied)
        return run::run_failed(format(msg::kRestoreFailed, name, copied.error()));
    } else if (fs::is_regular_file(fs::symlink_status(entry, ec))) {
      fs::remove(entry, ec);
      if (ec) return run::run_error_from_io(ec);
    }
  }
  return {};
}

run::StepResult backup_step(run::RunContext& ctx) {
  const auto game = ctx.game_dir();
  const auto vanilla = run::vanilla_snapshot_dir(game);
  const bool refresh = refresh_vanilla_snapshot(game, vanilla);
  // A cut install's journal is carried on: it may still have files to bring back.
  RunJournal journal;
  if (auto earlier = read_run_journal(game); earlier && !earlier->uninstall) {
    journal = *earlier;
  } else if (!earlier && read_mode_marker(game) && settings::is_folder(run::modded_snapshot_dir(game))) {
    journal.from_vanilla = true;
  }
  // Nothing is moved for a run that could not finish.
  if (auto kinds = check_entry_kinds(ctx); !kinds) return kinds;
  if (auto space = check_space_for_copies(ctx, refresh, journal.from_vanilla && !journal.restored); !space)
    return space;
  if (refresh) {
    if (auto snap = refresh_snapshot(game, vanilla); !snap) return snap;
    run::log_line(ctx, msg::kVanillaSnapshotUpdated);
  }
  // From here on the folder may hold pack files until step 8 writes the marker.
  if (auto written = write_run_journal(ctx, journal); !written) return written;
  // No longer the vanilla mode's files (whatever run left the marker): a run
  // cut from here on must not leave the folder reported as vanilla.
  if (read_mode_marker(game)) {
    if (auto marker = write_mode_marker(game, false); !marker) return marker;
  }
  if (journal.from_vanilla && !journal.restored) {
    if (auto back = bring_back_modpack_mode_files(ctx); !back) return back;
    journal.restored = true;
    if (auto written = write_run_journal(ctx, journal); !written) return written;
  }
  return step_backup_existing_folders(ctx);
}

struct FoundInstaller {
  fs::path jar;
  records::NeoForgeTarget target;
};

std::optional<FoundInstaller> find_neoforge_installer(const fs::path& root) {
  std::optional<FoundInstaller> found;
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::file || !extension_is(entry.path, "jar")) {
      return platform::WalkAction::next;
    }
    auto target = read_neoforge_install_profile(entry.path);
    if (!target) return platform::WalkAction::next;  // rejected candidates stay silent
    found = FoundInstaller{entry.path, std::move(target).value()};
    return platform::WalkAction::stop;
  });
  return found;
}

run::StepResult launcher_step(run::RunContext& ctx) {
  if (!ctx.inputs.settings.install_forge) {
    run::log_line(ctx, msg::kForgeDisabled);
    return {};
  }
  if (!ctx.extracted_dir) return run::run_failed(msg::kNothingExtractedForge);
  auto installer = find_neoforge_installer(*ctx.extracted_dir);
  if (!installer) return run::run_failed(msg::kNoNeoForgeInstaller);
  progress(ctx, 6, msg::kConfiguringLauncher, 15);
  run::StepResult configured;
  switch (records::launcher_kind_traits(ctx.inputs.settings.launcher_kind).setup) {
    case records::LauncherSetup::official_profile:
      configured = ctx.step_services().configure_official_launcher(ctx, installer->jar, installer->target);
      break;
    case records::LauncherSetup::instance:
      configured = ctx.step_services().configure_instance_launcher(ctx, installer->target);
      break;
    case records::LauncherSetup::modrinth:
      configured = ctx.step_services().configure_modrinth_launcher(ctx, installer->target);
      break;
  }
  if (!configured) return configured;
  progress(ctx, 6, msg::kLauncherConfigured, 100);
  return {};
}

// Runs the frame of a step the sequence performs itself.
run::StepResult framed(run::RunContext& ctx, std::uint8_t step, run::StepResult (*work)(run::RunContext&)) {
  auto enter = enter_step(ctx, step);
  if (!enter) return std::move(enter).take_failure();
  if (enter.value()) {
    if (auto done = work(ctx); !done) return done;
  }
  run::complete_step(ctx, step);
  return {};
}

}  // namespace

run::RunResult<std::string> run_install_steps(run::RunContext& ctx) {
  ctx.modpack_snapshot_only_copy = !folder_mirrors_modpack_snapshot(ctx.game_dir());
  if (auto s = framed(ctx, 1, version_check); !s) return std::move(s).take_failure();
  if (auto s = ctx.step_services().download_archive_step(ctx); !s) return std::move(s).take_failure();
  run::complete_step(ctx, 2);
  if (auto s = framed(ctx, 3, extract_step); !s) return std::move(s).take_failure();
  if (records::launcher_kind_traits(ctx.inputs.settings.launcher_kind).needs_java) {
    if (auto s = java_readiness(ctx); !s) return std::move(s).take_failure();
  }
  if (auto s = framed(ctx, 4, backup_step); !s) return std::move(s).take_failure();
  if (auto s = framed(ctx, 5, copy_new_files); !s) return std::move(s).take_failure();
  if (auto s = framed(ctx, 6, launcher_step); !s) return std::move(s).take_failure();
  if (auto s = step_overwrite_options(ctx); !s) return std::move(s).take_failure();
  run::complete_step(ctx, 7);
  if (auto s = step_write_installed_version(ctx); !s) return std::move(s).take_failure();
  run::complete_step(ctx, 8);
  step_cleanup(ctx).ok();
  run::emit_progress(ctx, "done", ctx.total_steps, msg::kInstallDone, 100, 100);
  return std::string(msg::kInstallSuccess);
}

}  // namespace zr::engine
