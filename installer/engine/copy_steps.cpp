/*
 * Carries the extracted modpack into the game folder, then updates options and server list, and
 * finally clears up the work files. The copy measures the whole pack first, checks the disk space
 * and records the files before it writes any, then reports progress by bytes. The steps share the
 * run context: they need its extracted folder, which the cleanup deletes, so the cleanup has to
 * come last. Cleanup errors are ignored, while a failed copy or update ends its step at once.
 */
#include "installer/engine/copy_steps.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>

#include "base/saturating.h"
#include "base/text.h"
#include "installer/engine/backups.h"
#include "installer/engine/installed_files.h"
#include "installer/engine/messages.h"
#include "installer/engine/preflight.h"
#include "installer/run/reporting.h"
#include "installer/run/step_services.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"
#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/path_arg.h"
#include "platform/process_identity.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr auto kEventGap = std::chrono::milliseconds(40);

// Sticks at the maximum where the product would wrap. The percentage made from it is then inexact,
// but stays within 0 to 100 after the caller's cap.
std::uint64_t sat_mul100(std::uint64_t a) { return a > kMax / 100 ? kMax : a * 100; }

std::uint64_t file_length(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Byte-weighted progress of the copy, throttled to at most one event per
// percent point rise of two, 40 ms, or the final 100.
class CopyProgress {
 public:
  // The last event is dated 120 ms back, beyond the 40 ms gap, so the first rise of a single
  // percent point is shown without a wait.
  CopyProgress(run::RunContext& ctx, std::uint64_t total_files, std::uint64_t total_bytes)
      : ctx_(ctx),
        total_files_(total_files),
        total_bytes_(total_bytes),
        last_event_(platform::clock().monotonic_now() - std::chrono::milliseconds(120)) {}

  // Call once per copied file, after the copy. Bytes decide the percentage; if the whole pack has
  // zero bytes, files do, so three of four empty files give 75.
  void file_done(std::uint64_t length) {
    files_ = base::add_saturating(files_, 1);
    bytes_ = base::add_saturating(bytes_, length);
    std::uint64_t q = 100;
    if (total_bytes_ > 0) {
      q = sat_mul100(bytes_) / total_bytes_;
    } else if (total_files_ > 0) {
      q = sat_mul100(files_) / total_files_;
    }
    const auto p = static_cast<std::uint8_t>(std::min<std::uint64_t>(q, 100));
    const auto now = platform::clock().monotonic_now();
    // Also drops 0 percent, as the last value starts at 0, and a second 100.
    if (p <= last_percent_) return;
    // After an event at 10, a rise to 11 within 40 ms is held back, while 12 goes out at once. The
    // last percentage is not updated for a held event, so small rises add up until one is sent.
    if (p != 100 && p < last_percent_ + 2 && now - last_event_ < kEventGap) return;
    run::emit_progress(ctx_, "progress", 5, msg::kCopying, p, run::overall_progress(ctx_.total_steps, 5, p),
                       bytes_, total_bytes_);
    last_event_ = now;
    last_percent_ = p;
  }

 private:
  run::RunContext& ctx_;
  std::uint64_t total_files_;
  std::uint64_t total_bytes_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint8_t last_percent_ = 0;
  platform::MonoTime last_event_;
};

// Counts the same kind of entry that copy_folder copies, plain files without links, so the bytes
// done can reach this total.
std::uint64_t regular_file_bytes(const fs::path& root) {
  std::uint64_t total = 0;
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::file) total = base::add_saturating(total, file_length(entry.path));
    return platform::WalkAction::next;
  });
  return total;
}

// The result starts out as success; the walk's callback stores an error there and stops the walk,
// because its own return value can only steer the walk. Files copied before a cancel or a failure
// stay in the target.
run::StepResult copy_folder(run::RunContext& ctx, const fs::path& source, const fs::path& target,
                            CopyProgress& progress) {
  run::StepResult result;
  platform::walk_tree(source, [&](const platform::WalkEntry& entry) {
    if (ctx.inputs.cancel_token.is_cancelled()) {
      result = run::RunError::cancelled();
      return platform::WalkAction::stop;
    }
    // Directories and links are passed over, so an empty subfolder of the pack is not recreated in
    // the game folder.
    if (entry.kind != platform::EntryKind::file) return platform::WalkAction::next;
    // The path below the source folder is kept: "a/mods/x/y.jar" under "a/mods" becomes "x/y.jar"
    // under the target.
    const fs::path relative = entry.path.lexically_relative(source);
    if (relative.empty()) return platform::WalkAction::next;
    const std::uint64_t length = file_length(entry.path);
    if (auto copied = settings::copy_file_replace(entry.path, target / relative); !copied) {
      result = copy_failure_text(relative, copied.error());
      return platform::WalkAction::stop;
    }
    progress.file_done(length);
    return platform::WalkAction::next;
  });
  return result;
}

}  // namespace

run::RunError copy_failure_text(const fs::path& path, const std::string& error) {
  return run::RunError::failed(fmt::format(fmt::runtime(msg::kCopyFailed), base::path_text(path), error));
}

run::RunError error_text(const std::string& error) { return run::RunError::failed(error); }

// The order protects the game folder: entry kinds, total size, free space and the record of files
// all come before the first copy. A failure in any of them returns before a file is copied.
// Without an extracted folder the run fails at once.
run::StepResult copy_new_files(run::RunContext& ctx) {
  if (!ctx.extracted_dir) return run::run_failed(msg::kNothingToCopy);
  // Without step 4 this is the first change: the same refusal before it.
  if (ctx.is_skipped(4)) {
    if (auto kinds = check_entry_kinds(ctx); !kinds) return kinds;
  }
  const fs::path extracted = *ctx.extracted_dir;
  const auto game = ctx.game_dir();
  if (auto made = settings::ensure_dir(game); !made) return error_text(made.error());

  std::uint64_t total_files = 0;
  std::uint64_t total_bytes = 0;
  for (auto name : modpack_folders()) {
    total_files = base::add_saturating(total_files, settings::count_files(extracted / name));
    total_bytes = base::add_saturating(total_bytes, regular_file_bytes(extracted / name));
  }
  // A full disk fails here, before the first file, not halfway through the pack.
  if (auto short_of = settings::space_shortfall(game, total_bytes)) {
    return run::run_failed(fmt::format(fmt::runtime(msg::kNoSpaceToCopy),
                                       settings::whole_mib(short_of->needed),
                                       short_of->available / (std::uint64_t{1024} * 1024)));
  }
  // Before the first file: a run cut during the copy has its files recorded too.
  if (auto recorded = record_installed_files(ctx); !recorded) return recorded;
  CopyProgress progress(ctx, total_files, total_bytes);
  for (auto name : modpack_folders()) {
    if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
    const auto source = extracted / name;
    // A pack need not contain all the modpack folders; a missing one is passed over without a log
    // line.
    if (!settings::is_folder(source)) continue;
    const auto target = game / name;
    if (auto made = settings::ensure_dir(target); !made) return error_text(made.error());
    if (auto copied = copy_folder(ctx, source, target, progress); !copied) return copied;
    run::log_line(ctx, fmt::format(fmt::runtime(msg::kCopied), name));
  }
  // Needed even after a full copy: a pack without files never calls file_done, and the step would
  // end without reaching 100.
  run::emit_progress(ctx, "progress", 5, msg::kCopyComplete, 100,
                     run::overall_progress(ctx.total_steps, 5, 100));
  return {};
}

// A pack without an options file is no failure: the player's own stays and the log says so. The
// server list is updated either way, after a backup copy of its own. If that backup fails, the
// step ends before the update touches the list.
run::StepResult step_overwrite_options(run::RunContext& ctx) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  run::begin_step(ctx, 7, msg::kInstallSteps[6]);
  if (ctx.is_skipped(7)) {
    run::log_line(ctx, msg::kSkipTexts[6]);
    return {};
  }
  if (!ctx.extracted_dir) return run::run_failed(msg::kNothingExtracted);
  const auto game = ctx.game_dir();
  const auto options = *ctx.extracted_dir / settings::kOptionsFileName;
  std::error_code ec;
  if (fs::is_regular_file(options, ec)) {
    // The player's own options survive in this run's backups.
    if (auto kept = back_up_file(ctx, settings::kOptionsFileName, BackupKind::copy); !kept) return kept;
    if (!settings::copy_file_replace(options, game / settings::kOptionsFileName))
      return run::run_failed(msg::kOptionsWriteFailed);
    run::log_line(ctx, fmt::format(fmt::runtime(msg::kOverwritten), settings::kOptionsFileName));
  } else {
    run::log_line(ctx, msg::kNoOptions);
  }
  if (auto kept = back_up_file(ctx, settings::kServersDatFileName, BackupKind::copy); !kept) return kept;
  auto servers = ctx.step_services().update_servers_dat(game);
  if (!servers) return std::move(servers).take_failure();
  run::log_line(ctx, msg::kServersUpdated);
  run::emit_progress(ctx, "progress", 7, msg::kOptionsUpdated, 100,
                     run::overall_progress(ctx.total_steps, 7, 100));
  return {};
}

// Walks the shared work root and picks out folders with the run prefix whose run is over. They are
// collected first and deleted after the walk, so the listing is not changed while it is read.
void remove_stale_work_dirs(const fs::path& work_root) {
  // Only a real folder of ours: a link or someone else's folder is left alone.
  if (!platform::is_own_folder(work_root)) return;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(work_root, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = platform::path_arg(it->path().filename());
    if (name.rfind(settings::kRunDirPrefix, 0) != 0) continue;
    // A run that was killed cannot clean up after itself: its folder goes as
    // soon as its process is gone; one of unknown owner after a day.
    if (auto owner = settings::run_work_dir_owner(it->path())) {
      // This process's own folder is spared, as is one whose process still has a start time. No
      // start time is taken to mean that the process has ended.
      if (*owner != platform::current_process().pid && !platform::process_start_time(*owner))
        stale.push_back(it->path());
      continue;
    }
    std::error_code time_ec;
    const auto changed = fs::last_write_time(it->path(), time_ec);
    // A folder whose time cannot be read is kept, since its age is then unknown.
    if (!time_ec && now - changed > std::chrono::hours(24)) stale.push_back(it->path());
  }
  for (const auto& dir : stale) fs::remove_all(dir, ec);
  // Fails, harmlessly, while another run's folder is still there.
  fs::remove(work_root, ec);
}

// Neither the cancel token nor the skip list is consulted, and removal errors are dropped, so once
// reached this step reports success even if some files stay behind.
run::StepResult step_cleanup(run::RunContext& ctx) {
  run::begin_step(ctx, 9, msg::kInstallSteps[8]);
  std::error_code ec;
  if (ctx.extracted_dir) fs::remove_all(*ctx.extracted_dir, ec);
  // Only the run's own copy in its work folder; never an archive of the player's.
  if (ctx.archive_path && ctx.work_dir && ctx.archive_path->parent_path() == *ctx.work_dir) {
    fs::remove(*ctx.archive_path, ec);
  }
  if (ctx.work_dir) {
    fs::remove(*ctx.work_dir / "modpack.zip.part", ec);
    // Removed here because the sweep below leaves the folder of the current process alone.
    fs::remove_all(*ctx.work_dir, ec);
  }
  // Not remove_work_root(): another process's run may be using its own folder there.
  remove_stale_work_dirs(settings::work_root_dir());
  // Done after the work files are gone, so a run cut during their removal still has its resume
  // record.
  run::remove_resume_progress(ctx.game_dir());
  run::log_line(ctx, msg::kCleanedUp);
  run::emit_progress(ctx, "progress", 9, msg::kCleanupComplete, 100, 100);
  return {};
}

}  // namespace zr::engine
