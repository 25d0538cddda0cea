/*
 * Keeps what an install would otherwise overwrite and records which mode the game folder is in.
 * Player files and modpack folders move or copy to time-stamped names, while a snapshot of the
 * managed entries is built beside the old one and swapped in whole. The state shared between runs
 * lives on disk: the mode marker says what the folder holds, and the run journal overrides it
 * while a run is unfinished. The closing step therefore works in a fixed order: version, snapshot,
 * marker, and the journal's removal last.
 */
#include "installer/engine/backups.h"

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "base/saturating.h"
#include "base/text.h"
#include "base/unicode.h"
#include "installer/engine/messages.h"
#include "installer/run/engine_paths.h"
#include "installer/run/reporting.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/version_marker.h"
#include "platform/dir_walk.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/path_arg.h"
#include "platform/rename_exchange.h"

namespace zr::engine {

namespace fs = std::filesystem;

const std::array<std::string_view, 12>& managed_entries() { return settings::kManagedEntryNames; }

const std::array<std::string_view, 6>& modpack_folders() { return settings::kModpackFolderNames; }

namespace {

// Links and directories add nothing, and a file whose size cannot be read counts as zero, so the
// sum serves progress display and is no exact measure.
std::uint64_t tree_bytes(const fs::path& root) {
  std::uint64_t total = 0;
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::directory || entry.kind == platform::EntryKind::symlink) {
      return platform::WalkAction::next;
    }
    std::error_code ec;
    const auto size = fs::file_size(entry.path, ec);
    if (!ec) total = base::add_saturating(total, size);
    return platform::WalkAction::next;
  });
  return total;
}

// Removes the temporary siblings that writers of `path` killed before their
// rename left beside it (they hold copies or unfinished content only). Called
// under the folder's lock, so no live writer owns one.
void remove_abandoned_temporaries(const fs::path& path) {
  // The dot belongs to the prefix: for a file named "state", "state.1.tmp" matches, but
  // "state2.tmp" does not. The length test below keeps size() - 4 from wrapping around on a short
  // name.
  const std::string prefix = platform::path_arg(path.filename()) + ".";
  std::error_code ec;
  std::vector<fs::path> abandoned;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::path_arg(it->path().filename());
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
      abandoned.push_back(it->path());
    }
  }
  // Deleted after the listing ends, so the directory does not change under its own iterator.
  for (const auto& left : abandoned) fs::remove_all(left, ec);
}

}  // namespace

// The status is read without following links, so a dangling link also counts as a taken name. If
// "x" and "x-2" exist, the loop ends at "x-3". Nothing is reserved here: the name is free until
// the caller moves or copies something to it.
fs::path fresh_backup_target(const fs::path& game, std::string_view name) {
  const std::string base =
      std::string(name) + std::string(settings::kBackupSuffix) + settings::timestamp_compact();
  fs::path target = game / base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
    target = game / (base + "-" + std::to_string(n));
  return target;
}

// A missing file, a folder or a link gives success with nothing done, so callers need not check
// first. On a failed move or copy the caller gets an error and must not go on to overwrite the
// file.
run::StepResult back_up_file(run::RunContext& ctx, std::string_view name, BackupKind kind) {
  const auto game = ctx.game_dir();
  const auto source = game / name;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(source, ec))) return {};
  const auto target = fresh_backup_target(game, name);
  const Status done = kind == BackupKind::move ? settings::move_path(source, target)
                                               : settings::copy_file_replace(source, target);
  if (!done) return run::run_failed(fmt::format(fmt::runtime(msg::kBackupFailed), name, done.error()));
  run::log_line(ctx, fmt::format(fmt::runtime(msg::kBackedUp), name, base::path_text(target)));
  return {};
}

// Lies in the backups folder, not among the managed entries, so moving those aside leaves it in
// place.
fs::path run_journal_path(const fs::path& game_dir) {
  return run::backups_dir(game_dir) / settings::kRunJournalFileName;
}

bool has_run_journal(const fs::path& game_dir) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(run_journal_path(game_dir), ec));
}

std::optional<RunJournal> read_run_journal(const fs::path& game_dir) {
  if (!has_run_journal(game_dir)) return std::nullopt;
  // The defaults already describe an install, so unreadable text or JSON that is no object can
  // return this as it is. That keeps "there is a journal" apart from "there is none", which
  // callers get as nullopt.
  RunJournal journal;
  auto text = platform::read_whole_file(run_journal_path(game_dir));
  if (!text) return journal;
  // With exceptions turned off, broken JSON comes back as a discarded value, which fails the
  // is_object test below.
  auto json = nlohmann::json::parse(text.value(), nullptr, false);
  if (!json.is_object()) return journal;
  journal.uninstall = json.value("action", "") == "uninstall";
  journal.from_vanilla = json.value("from_vanilla", false);
  journal.restored = json.value("restored", false);
  return journal;
}

run::StepResult write_run_journal(const run::RunContext& ctx, const RunJournal& state) {
  const auto game = ctx.game_dir();
  if (auto made = settings::ensure_dir(run::backups_dir(game)); !made)
    return run::run_error_from_io(made.error());
  nlohmann::json journal = {
      {"action", ctx.inputs.action == records::InstallAction::uninstall ? "uninstall" : "install"},
      {"started", ctx.resume.value("timestamp", "")}};
  // Written for a run that began in vanilla mode only; read_run_journal takes missing keys as
  // false, so other journals need neither.
  if (state.from_vanilla) {
    journal["from_vanilla"] = true;
    journal["restored"] = state.restored;
  }
  // Must come before the replacement, which makes temporary files of its own; what is found now
  // stems from a writer that was killed.
  remove_abandoned_temporaries(run_journal_path(game));
  if (auto written = platform::replace_file_contents(run_journal_path(game), journal.dump(2)); !written) {
    return run::run_error_from_io(settings::write_failure_text(written.error(), run_journal_path(game)));
  }
  return {};
}

// A failed removal is ignored. The journal then stays, and the folder goes on counting as changed
// since its last marker, which is the cautious reading.
void remove_run_journal(const fs::path& game_dir) {
  std::error_code ec;
  fs::remove(run_journal_path(game_dir), ec);
}

bool mode_marker_present(const fs::path& game_dir) {
  std::error_code ec;
  return fs::is_regular_file(run::mode_marker_path(game_dir), ec);
}

// All three tests are needed. read_mode_marker also gives false for a missing marker, so presence
// is asked separately, and a journal means a run has touched the entries since the marker was
// written.
bool folder_mirrors_modpack_snapshot(const fs::path& game_dir) {
  return mode_marker_present(game_dir) && !read_mode_marker(game_dir) && !has_run_journal(game_dir);
}

// Surrounding white space is dropped, so "1\n" and "1" both mean vanilla. A missing, unreadable or
// invalid marker and any other content read as modpack mode; use mode_marker_present to tell a
// missing one apart.
bool read_mode_marker(const fs::path& game_dir) {
  const auto path = run::mode_marker_path(game_dir);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string content = buffer.str();
  if (!base::is_valid_utf8(content)) return false;
  return base::trim(content) == "1";
}

run::StepResult write_mode_marker(const fs::path& game_dir, bool vanilla) {
  if (auto made = settings::ensure_dir(game_dir); !made) return run::run_error_from_io(made.error());
  // Replaced whole: a marker cut to nothing would read as modpack mode while
  // the folder holds the vanilla files, and the next switch would then store
  // those over the modpack snapshot.
  remove_abandoned_temporaries(run::mode_marker_path(game_dir));
  if (auto written =
          platform::replace_file_contents(run::mode_marker_path(game_dir), vanilla ? "1\n" : "0\n");
      !written) {
    return run::run_error_from_io(
        settings::write_failure_text(written.error(), run::mode_marker_path(game_dir)));
  }
  return {};
}

// Works in three stages: copy the entries into a temporary sibling, put that in the snapshot's
// place, delete the old one. The sibling shares the snapshot's parent folder, so the last stages
// are renames and not copies. A failure while copying removes the build folder and leaves the old
// snapshot as it was.
run::StepResult refresh_snapshot(const fs::path& game_dir, const fs::path& snapshot) {
  // Built beside the old snapshot and swapped in once complete: a cut refresh
  // leaves the old snapshot whole.
  if (auto made = settings::ensure_dir(snapshot.parent_path()); !made)
    return run::run_error_from_io(made.error());
  remove_abandoned_temporaries(snapshot);
  const fs::path build = platform::temporary_sibling(snapshot);
  std::error_code ec;
  fs::create_directory(build, ec);
  if (ec) return run::run_error_from_io(ec);
  auto abandon = [&](run::RunError error) -> run::StepResult {
    std::error_code ignored;
    fs::remove_all(build, ignored);
    return error;
  };
  for (auto name : managed_entries()) {
    const auto source = game_dir / name;
    // An entry absent from the game folder is left out of the build, so the new snapshot does not
    // carry over a file that has since been deleted.
    if (!fs::exists(fs::symlink_status(source, ec))) continue;
    // Links are kept as links: following one could copy files from outside the game folder.
    if (auto copied = settings::copy_entry(source, build / name); !copied) {
      return abandon(run::run_failed(fmt::format(fmt::runtime(msg::kSnapshotFailed), name, copied.error())));
    }
  }
  platform::fault_point("snapshot built");
  // With no earlier snapshot a single rename finishes the work and there is nothing to clear away.
  if (!fs::exists(fs::symlink_status(snapshot, ec))) {
    fs::rename(build, snapshot, ec);
    if (ec) return abandon(run::run_error_from_io(ec));
    platform::fault_point("snapshot in place");
    return {};
  }
  // After a successful exchange the two names have traded contents: `snapshot` is the new tree and
  // `build` the old one.
  if (auto swapped = platform::exchange_paths(build, snapshot); !swapped) {
    // No exchange on this file system: the old one goes aside under the
    // temporary name pattern (removed later as abandoned), then the new one in.
    const fs::path old = platform::temporary_sibling(snapshot);
    fs::rename(snapshot, old, ec);
    if (ec) return abandon(run::run_error_from_io(ec));
    fs::rename(build, snapshot, ec);
    if (ec) {
      std::error_code ignored;
      // The old snapshot goes back to its name when the new one could not take it, so a failed
      // refresh still tries to leave a usable snapshot.
      fs::rename(old, snapshot, ignored);
      return abandon(run::run_error_from_io(ec));
    }
    fs::remove_all(old, ec);
    return {};
  }
  platform::fault_point("snapshot swapped in");
  fs::remove_all(build, ec);  // now the old snapshot
  return {};
}

std::vector<std::pair<std::string, std::uint64_t>> sum_backup_folder_sizes(const run::RunContext& ctx) {
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  const auto game = ctx.game_dir();
  for (auto name : modpack_folders()) sizes.emplace_back(std::string(name), tree_bytes(game / name));
  return sizes;
}

// Sizes are summed before the first move, since afterwards the folders are gone from their old
// names. The cancel token is read before each folder, never during a move; folders already moved
// stay in their backups when the run is cancelled or a later move fails.
run::StepResult step_backup_existing_folders(run::RunContext& ctx) {
  const std::uint8_t n = ctx.total_steps;
  const std::uint8_t s = ctx.current_step;
  const auto game = ctx.game_dir();
  run::emit_progress(ctx, "progress", s, msg::kBackingUp, std::nullopt, run::overall_progress(n, s, 0));
  const auto sizes = sum_backup_folder_sizes(ctx);
  std::uint64_t total = 0;
  for (const auto& [name, size] : sizes) total = base::add_saturating(total, size);
  std::uint64_t done = 0;
  for (const auto& [name, size] : sizes) {
    if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
    std::error_code ec;
    const auto source = game / name;
    if (fs::is_directory(source, ec)) {
      const auto target = fresh_backup_target(game, name);
      if (auto moved = settings::move_dir(source, target); !moved) {
        return run::run_failed(fmt::format(fmt::runtime(msg::kBackupFailed), name, moved.error()));
      }
      run::log_line(ctx, fmt::format(fmt::runtime(msg::kBackedUp), name, base::path_text(target)));
    }
    // Added whether or not the folder was there to move, so done reaches total after the last
    // folder.
    done = base::add_saturating(done, size);
    if (total > 0) {
      // Normally multiplied first to keep the fraction: 300 of 400 bytes gives 30000 / 400 = 75.
      // Once done exceeds a hundredth of the 64-bit range that product would wrap, so the division
      // comes first.
      const auto p = static_cast<std::uint8_t>(std::min<std::uint64_t>(
          (done > std::numeric_limits<std::uint64_t>::max() / 100 ? done / total * 100 : done * 100 / total),
          100));
      run::emit_progress(ctx, "progress", s, msg::kBackingUp, p, run::overall_progress(n, s, p), done, total);
    }
  }
  run::emit_progress(ctx, "progress", s, msg::kBackupComplete, 100, run::overall_progress(n, s, 100));
  return {};
}

namespace {

// The old modpack snapshot, when no other copy of its files may exist, goes
// whole (one rename) into a backup beside the run's other backups before the
// new snapshot replaces it.
run::StepResult keep_old_modpack_snapshot(run::RunContext& ctx) {
  const auto game = ctx.game_dir();
  const auto snapshot = run::modded_snapshot_dir(game);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(snapshot, ec))) return {};
  const std::string name = platform::path_arg(snapshot.filename());
  const auto target = fresh_backup_target(game, name);
  if (auto moved = settings::move_path(snapshot, target); !moved) {
    return run::run_failed(fmt::format(fmt::runtime(msg::kBackupFailed), name, moved.error()));
  }
  run::log_line(ctx, fmt::format(fmt::runtime(msg::kBackedUp), name, base::path_text(target)));
  return {};
}

}  // namespace

// A skip or an error returns before the journal is removed, so the folder is not taken for a
// finished modpack install. When the step does run, the marker is written after the snapshot is
// complete: modpack mode is not declared while the snapshot is still the old one.
run::StepResult step_write_installed_version(run::RunContext& ctx) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  run::begin_step(ctx, 8, msg::kInstallSteps[7]);
  if (ctx.is_skipped(8)) {
    run::log_line(ctx, msg::kSkipTexts[7]);
    return {};
  }
  const auto game = ctx.game_dir();
  const std::string version = base::trim_copy(ctx.online_version);
  // A blank version leaves an existing version marker untouched; the snapshot and the mode marker
  // are still written.
  if (!version.empty()) {
    if (auto written = settings::write_installed_version(game, version); !written)
      return run::run_failed(
          settings::write_failure_text(written.error(), game / settings::kVersionMarkerName));
    run::log_line(
        ctx, fmt::format(fmt::runtime(msg::kWroteVersion),
                         settings::display_version(ctx.online_version, ctx.inputs.settings.archive_channel)));
  }
  // Has to precede the refresh, which deletes the snapshot it replaces. Once the old one has been
  // moved away, refresh_snapshot finds none and takes its plain rename path.
  if (ctx.modpack_snapshot_only_copy) {
    if (auto kept = keep_old_modpack_snapshot(ctx); !kept) return kept;
  }
  if (auto snap = refresh_snapshot(game, run::modded_snapshot_dir(game)); !snap) return snap;
  if (auto marker = write_mode_marker(game, false); !marker) return marker;
  // The marker now says what the folder holds: the next run may judge the
  // vanilla snapshot by it again.
  remove_run_journal(game);
  run::log_line(ctx, msg::kModdedSnapshotUpdated);
  run::emit_progress(ctx, "progress", 8, msg::kVersionWritten, 100,
                     run::overall_progress(ctx.total_steps, 8, 100));
  return {};
}

}  // namespace zr::engine
