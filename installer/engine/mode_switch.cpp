#include "installer/engine/mode_switch.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "installer/engine/backups.h"
#include "installer/engine/cut_run_leftovers.h"
#include "installer/engine/installed_files.h"
#include "installer/engine/messages.h"
#include "installer/run/reporting.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/install_lock.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/validation.h"
#include "platform/fault_point.h"
#include "platform/files.h"
#include "platform/path_arg.h"

namespace zr::engine {

namespace fs = std::filesystem;

// A switch runs inside a staging root `.swap-stage-<stamp>` of the backups
// folder, which holds its journal (the target mode), `current` (the game
// folder's entries on their way into the other snapshot) and `previous` (the
// other snapshot moved aside). Every step is a rename or a copy of the target
// snapshot, so a switch cut off at any point is rolled back by renames, or
// finished, by recover_pending_switches.

namespace {

constexpr std::string_view kJournal = "switch.json";
constexpr std::string_view kCurrent = "current";
constexpr std::string_view kPrevious = "previous";

Status rename_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(base::os_error_text(ec));
  platform::fault_point("switch renamed");
  return {};
}

Status remove_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(base::os_error_text(ec));
  return {};
}

std::optional<bool> target_is_vanilla(std::string_view word) {
  const std::string w = base::ascii_lower(base::trim(word));
  if (w == "vanilla") return true;
  if (w == "ziduravadurer" || w == "zorurerir") return false;
  return std::nullopt;
}

records::ModeSwitchResult switched(const fs::path& game, bool vanilla) {
  return records::ModeSwitchResult{base::path_text(game), vanilla,
                                   std::string(vanilla ? msg::kSwitchedVanilla : msg::kSwitchedModded)};
}

fs::path target_snapshot(const fs::path& game, bool vanilla) {
  return vanilla ? run::vanilla_snapshot_dir(game) : run::modded_snapshot_dir(game);
}

fs::path other_snapshot(const fs::path& game, bool vanilla) { return target_snapshot(game, !vanilla); }

// A staging root of its own: a second switch in the same second gets a suffix
// instead of merging into the first one's folder.
Result<fs::path> create_staging_root(const fs::path& backups) {
  const std::string base = std::string(settings::kStagingRootPrefix) + settings::timestamp_compact();
  for (int n = 1; n < 1000; ++n) {
    const fs::path root = backups / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(root, ec)) return root;
    if (ec) return fail(base::os_error_text(ec));
  }
  return fail(base::os_error_text(EEXIST));
}

// The journal of a switch: its target, and for a switch from a folder of
// neither mode the phase it has reached (empty for a swap of the snapshots).
struct SwitchJournal {
  bool vanilla = false;
  std::string phase;
};

std::optional<SwitchJournal> read_journal(const fs::path& root) {
  auto text = platform::read_whole_file(root / kJournal);
  if (!text) return std::nullopt;
  auto journal = nlohmann::json::parse(text.value(), nullptr, false);
  if (!journal.is_object() || !journal.contains("target") || !journal["target"].is_string())
    return std::nullopt;
  const auto vanilla = target_is_vanilla(journal["target"].get<std::string>());
  if (!vanilla) return std::nullopt;
  return SwitchJournal{*vanilla, journal.value("phase", "")};
}

bool holds_managed_entry(const fs::path& folder) {
  return std::any_of(managed_entries().begin(), managed_entries().end(),
                     [&](std::string_view name) { return settings::entry_exists(folder / name); });
}

// Moves every managed entry of `staged` back into the game folder. An entry
// in both places is one whose move across volumes was cut after its copy was
// complete: the staged one is whole, the one in the game folder a remainder.
Status move_staged_back(const fs::path& staged, const fs::path& game) {
  for (auto name : managed_entries()) {
    if (!settings::entry_exists(staged / name)) continue;
    if (settings::entry_exists(game / name)) {
      if (auto removed = remove_entry(game / name); !removed) return removed;
    }
    if (auto moved = settings::move_path(staged / name, game / name); !moved) return moved;
  }
  return {};
}

// Deletes the game folder's managed entries; used only where every one of them
// is a copy of the target snapshot.
Status remove_managed_entries(const fs::path& game) {
  for (auto name : managed_entries()) {
    if (!settings::entry_exists(game / name)) continue;
    if (auto removed = remove_entry(game / name); !removed) return removed;
  }
  return {};
}

// Undoes a switch that has not written its marker, by renames: the entries
// the game folder held go back, and the other snapshot returns to its place.
Status roll_back(const fs::path& root, const fs::path& game, const fs::path& other) {
  const fs::path current = root / kCurrent;
  const fs::path previous = root / kPrevious;
  if (!settings::entry_exists(current)) {
    // The staged entries became the other snapshot; the game folder holds
    // copies of the target only.
    if (!settings::entry_exists(other)) return fail(base::os_error_text(ENOENT));
    if (auto cleared = remove_managed_entries(game); !cleared) return cleared;
    if (auto back = rename_entry(other, current); !back) return back;
  }
  if (settings::entry_exists(previous) && !settings::entry_exists(other)) {
    if (auto back = rename_entry(previous, other); !back) return back;
  }
  return move_staged_back(current, game);
}

// Removes the staging root once nothing of the player's is left in it.
void remove_staging_root(const fs::path& root) {
  if (holds_managed_entry(root / kCurrent) || settings::entry_exists(root / kPrevious)) return;
  std::error_code ec;
  fs::remove_all(root, ec);
}

void recover_unclassified(const fs::path& game, const fs::path& root, const SwitchJournal& journal);

// One leftover staging root. Errors leave it in place for a later attempt.
void recover_staging_root(const fs::path& game, const fs::path& root) {
  const auto target = read_journal(root);
  if (!target) {
    // Nothing was moved before the journal was written; an older program's
    // staging folder: put back what the game folder lacks.
    for (auto name : managed_entries()) {
      const auto staged = root / kCurrent / name;
      if (settings::entry_exists(staged) && !settings::entry_exists(game / name))
        settings::move_path(staged, game / name).ok();
    }
    remove_staging_root(root);
    return;
  }
  if (!target->phase.empty()) {
    recover_unclassified(game, root, *target);
    return;
  }
  if (read_mode_marker(game) == target->vanilla) {
    // The marker is written last: the switch was complete, only its
    // clean-up (the superseded snapshot) was cut off.
    if (!settings::entry_exists(root / kCurrent)) {
      remove_run_journal(game);
      std::error_code ec;
      fs::remove_all(root, ec);
      return;
    }
  }
  if (roll_back(root, game, other_snapshot(game, target->vanilla))) remove_staging_root(root);
}

Status write_journal(const fs::path& root, bool vanilla, std::string_view phase = {}) {
  nlohmann::json journal = {{"target", vanilla ? "vanilla" : "ziduravadurer"}};
  if (!phase.empty()) journal["phase"] = phase;
  return platform::replace_file_contents(root / kJournal, journal.dump());
}

// The swap itself, on a staging root whose journal is written.
Status swap_entries(const fs::path& game, const fs::path& root, const fs::path& target, const fs::path& other,
                    bool vanilla) {
  const fs::path current = root / kCurrent;
  auto undo = [&](std::string message) -> Status {
    roll_back(root, game, other).ok();
    return fail(std::move(message));
  };
  for (auto name : managed_entries()) {
    if (!settings::entry_exists(game / name)) continue;
    if (auto moved = settings::move_path(game / name, current / name); !moved) {
      return undo(fmt::format(fmt::runtime(msg::kPreparingFailed), name, moved.error()));
    }
  }
  // The other snapshot goes aside, not away, until the switch has succeeded.
  if (settings::entry_exists(other)) {
    if (auto aside = rename_entry(other, root / kPrevious); !aside) return undo(aside.error());
  }
  if (auto stored = rename_entry(current, other); !stored) {
    return undo(
        fmt::format(fmt::runtime(msg::kStoringFailed), base::path_text(other.filename()), stored.error()));
  }
  auto restored = replace_managed_entries(game, target);
  if (restored) {
    if (auto marker = write_mode_marker(game, vanilla); !marker) restored = std::move(marker);
  }
  if (!restored) return undo(restored.error().message);
  platform::fault_point("switch marker written");
  // The folder now holds exactly the target snapshot, as the marker says.
  remove_run_journal(game);
  std::error_code ec;
  fs::remove_all(root, ec);
  return {};
}

// A folder left by an uninstall or a cut-off install, or one no completed
// install has marked, holds neither mode's files: its entries go to backups of
// their own instead of replacing the other snapshot, which stays as it is.
// Journaled in its staging root like a swap, in three phases: "moving" (the
// entries go into `current`), "restoring" (the game folder receives copies of
// the target), "done" (the target is complete; the marker, then the entries'
// move into backups follow). A switch cut before "done" is rolled back, one
// cut after it is finished.
constexpr std::string_view kMoving = "moving";
constexpr std::string_view kRestoring = "restoring";
constexpr std::string_view kDone = "done";

// Puts the entries `current` holds back and, when the game folder holds
// copies of the target, removes those first.
Status roll_back_unclassified(const fs::path& game, const fs::path& root, bool restoring) {
  if (restoring) {
    if (auto cleared = remove_managed_entries(game); !cleared) return cleared;
  }
  return move_staged_back(root / kCurrent, game);
}

// The last phase: the marker, the folder's former entries into backups, and
// the staging root away.
Status finish_unclassified(const fs::path& game, const fs::path& root, bool vanilla) {
  if (auto marker = write_mode_marker(game, vanilla); !marker) return fail(marker.error().message);
  for (auto name : managed_entries()) {
    const fs::path staged = root / kCurrent / name;
    if (!settings::entry_exists(staged)) continue;
    if (auto moved = settings::move_path(staged, fresh_backup_target(game, name)); !moved) return moved;
  }
  remove_run_journal(game);
  std::error_code ec;
  fs::remove_all(root, ec);
  return {};
}

void recover_unclassified(const fs::path& game, const fs::path& root, const SwitchJournal& journal) {
  if (journal.phase == kDone) {
    finish_unclassified(game, root, journal.vanilla).ok();
    return;
  }
  if (roll_back_unclassified(game, root, journal.phase == kRestoring)) remove_staging_root(root);
}

Status switch_from_unclassified(const fs::path& game, const fs::path& backups, const fs::path& target,
                                bool vanilla) {
  auto root = create_staging_root(backups);
  if (!root) return fail(root.error());
  const fs::path current = root.value() / kCurrent;
  auto prepared = settings::ensure_dir(current);
  if (prepared) prepared = write_journal(root.value(), vanilla, kMoving);
  if (!prepared) {
    std::error_code ec;
    fs::remove_all(root.value(), ec);  // nothing was moved yet
    return fail(prepared.error());
  }
  platform::fault_point("switch journal written");
  // A failure puts the folder back as it was.
  auto undo = [&](bool restoring, std::string message) -> Status {
    if (roll_back_unclassified(game, root.value(), restoring)) remove_staging_root(root.value());
    return fail(std::move(message));
  };
  for (auto name : managed_entries()) {
    if (!settings::entry_exists(game / name)) continue;
    if (auto moved = settings::move_path(game / name, current / name); !moved) {
      return undo(false, fmt::format(fmt::runtime(msg::kPreparingFailed), name, moved.error()));
    }
  }
  if (auto phase = write_journal(root.value(), vanilla, kRestoring); !phase)
    return undo(false, phase.error());
  if (auto restored = replace_managed_entries(game, target); !restored)
    return undo(true, restored.error().message);
  if (auto phase = write_journal(root.value(), vanilla, kDone); !phase) return undo(true, phase.error());
  if (auto marker = write_mode_marker(game, vanilla); !marker) {
    // Back to what the folder was; should even the journal refuse that, a
    // later command finishes the switch instead.
    if (write_journal(root.value(), vanilla, kRestoring)) return undo(true, marker.error().message);
    return fail(marker.error().message);
  }
  // What fails of the entries' move into backups, the next command finishes.
  finish_unclassified(game, root.value(), vanilla).ok();
  return {};
}

}  // namespace

bool is_staging_root_name(std::string_view name) { return name.rfind(settings::kStagingRootPrefix, 0) == 0; }

void recover_pending_switches(const fs::path& game_dir) {
  const fs::path backups = run::backups_dir(game_dir);
  std::vector<fs::path> roots;
  std::error_code ec;
  for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_staging_root_name(platform::path_arg(it->path().filename())) && settings::is_folder(it->path()))
      roots.push_back(it->path());
  }
  // Newest first: each rollback puts back the state the one before it left.
  std::sort(roots.rbegin(), roots.rend());
  for (const auto& root : roots) recover_staging_root(game_dir, root);
}

run::StepResult replace_managed_entries(const fs::path& destination, const fs::path& source) {
  for (auto name : managed_entries()) {
    const auto entry = destination / name;
    std::error_code ec;
    const auto status = fs::symlink_status(entry, ec);
    ec.clear();  // a missing entry is nothing to delete
    if (fs::is_directory(status)) {
      fs::remove_all(entry, ec);
    } else if (fs::exists(status)) {
      fs::remove(entry, ec);
    }
    if (ec) return run::run_error_from_io(ec);
  }
  for (auto name : managed_entries()) {
    const auto from = source / name;
    if (!settings::entry_exists(from)) continue;
    // A link of the snapshot is put back as the link it was.
    if (auto copied = settings::copy_entry(from, destination / name); !copied) {
      return run::run_failed(fmt::format(fmt::runtime(msg::kRestoreFailed), name, copied.error()));
    }
  }
  return {};
}

Result<records::ModeState> read_mode_state(std::string_view user_selected_dir) {
  auto game = settings::require_minecraft_dir(user_selected_dir);
  if (!game) return std::move(game).take_failure();
  const fs::path& g = game.value();
  // A switch cut off earlier is put right first, unless another process is
  // working on the folder now.
  if (auto lock = settings::acquire_install_lock(g); lock && lock.value()) {
    recover_pending_switches(g);
    remove_cut_run_leftovers(g);
  }
  const auto vanilla = run::vanilla_snapshot_dir(g);
  const auto modded = run::modded_snapshot_dir(g);
  return records::ModeState{base::path_text(g), read_mode_marker(g), settings::is_folder(vanilla),
                            settings::is_folder(modded)};
}

Result<records::ModeSwitchResult> perform_mode_switch(std::string_view user_selected_dir,
                                                      std::string_view target_mode) {
  auto game_result = settings::require_minecraft_dir(user_selected_dir);
  if (!game_result) return std::move(game_result).take_failure();
  const fs::path game = game_result.value();
  const auto target_vanilla = target_is_vanilla(target_mode);
  if (!target_vanilla) return fail(std::string(msg::kUnsupportedMode));
  const bool vanilla = *target_vanilla;

  // Another process's install, uninstall or switch on this folder moves the
  // same entries: refused while it runs, and none can start during this one.
  auto lock = settings::acquire_install_lock(game);
  if (!lock) return std::move(lock).take_failure();
  if (!lock.value()) return fail(std::string(msg::kLockPresent));
  recover_pending_switches(game);
  remove_cut_run_leftovers(game);

  const auto backups = run::backups_dir(game);
  if (auto made = settings::ensure_dir(backups); !made) return fail(made.error());
  const auto target = target_snapshot(game, vanilla);
  if (!settings::is_folder(target))
    return fail(std::string(vanilla ? msg::kNoVanillaSnapshot : msg::kNoModdedSnapshot));
  // The folder holds one mode's files only when a completed install or switch
  // wrote the marker and no run has touched the folder since. Any other folder
  // (a first install cut after its vanilla snapshot, an uninstall) holds the
  // player's own or half-installed files: they must never become the modpack
  // snapshot, which a later switch would restore as the pack.
  const bool classified = mode_marker_present(game) && !has_run_journal(game);
  // The folder already holds that mode: swapping would overwrite the snapshot
  // of the mode it is in with the other one's files.
  if (classified && read_mode_marker(game) == vanilla) return switched(game, vanilla);
  const auto other = other_snapshot(game, vanilla);
  if (!classified) {
    if (auto done = switch_from_unclassified(game, backups, target, vanilla); !done)
      return std::move(done).take_failure();
    shrink_backups(game);
    return switched(game, vanilla);
  }

  auto root = create_staging_root(backups);
  if (!root) return std::move(root).take_failure();
  auto prepared = settings::ensure_dir(root.value() / kCurrent);
  if (prepared) prepared = write_journal(root.value(), vanilla);
  if (!prepared) {
    std::error_code ec;
    fs::remove_all(root.value(), ec);  // nothing was moved yet
    return fail(prepared.error());
  }
  platform::fault_point("switch journal written");
  auto swapped = swap_entries(game, root.value(), target, other, vanilla);
  if (!swapped) {
    remove_staging_root(root.value());
    return std::move(swapped).take_failure();
  }
  shrink_backups(game);
  return switched(game, vanilla);
}

}  // namespace zr::engine
