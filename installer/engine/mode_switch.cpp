#include "installer/engine/mode_switch.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "installer/engine/backups.h"
#include "installer/engine/messages.h"
#include "installer/run/reporting.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/timestamps.h"
#include "installer/settings/validation.h"
#include "installer/text/text.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<bool> target_is_vanilla(std::string_view word) {
  const std::string w = ascii_lower(trim(word));
  if (w == "vanilla") return true;
  if (w == "ziduravadurer" || w == "zorurerir") return false;
  return std::nullopt;
}

ModeSwitchResult switched(const fs::path& game, bool vanilla) {
  return ModeSwitchResult{path_text(game), vanilla,
                          std::string(vanilla ? msg::kSwitchedVanilla : msg::kSwitchedModded)};
}

// A staging root of its own: a second switch in the same second gets a suffix
// instead of merging into the first one's folder.
Result<fs::path> create_staging_root(const fs::path& backups) {
  const std::string base = ".swap-stage-" + timestamp_compact();
  for (int n = 1; n < 1000; ++n) {
    const fs::path root = backups / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(root, ec)) return root;
    if (ec) return fail(os_error_text(ec));
  }
  return fail(os_error_text(EEXIST));
}

// Moves every managed entry found in `from` back into the game folder. Entries
// that cannot be moved stay where they are, still recoverable.
void move_back(const fs::path& from, const fs::path& game) {
  for (auto name : managed_entries()) {
    if (exists_no_follow(from / name) && !exists_no_follow(game / name)) move_path(from / name, game / name).ok();
  }
}

bool holds_managed_entry(const fs::path& folder) {
  for (auto name : managed_entries()) {
    if (exists_no_follow(folder / name)) return true;
  }
  return false;
}

// Removes the staging root only when nothing staged is left in it.
void remove_staging_root(const fs::path& root) {
  if (holds_managed_entry(root / "current")) return;
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Stages 6 to 10: entries out, other snapshot rebuilt, target copied in, marker.
Status swap_entries(const fs::path& game, const fs::path& staged, const fs::path& target, const fs::path& other,
                    bool vanilla) {
  for (auto name : managed_entries()) {
    if (!exists_no_follow(game / name)) continue;
    if (auto moved = move_path(game / name, staged / name); !moved) {
      move_back(staged, game);
      return fail(fmt::format(fmt::runtime(msg::kPreparingFailed), name, moved.error()));
    }
  }
  std::error_code ec;
  if (exists_no_follow(other)) fs::remove_all(other, ec);
  if (ec) {
    move_back(staged, game);
    return fail(os_error_text(ec));
  }
  if (auto made = ensure_dir(other); !made) {
    move_back(staged, game);
    return fail(made.error());
  }
  for (auto name : managed_entries()) {
    if (!exists_no_follow(staged / name)) continue;
    if (auto moved = move_path(staged / name, other / name); !moved) {
      move_back(other, game);
      move_back(staged, game);
      return fail(fmt::format(fmt::runtime(msg::kStoringFailed), name, moved.error()));
    }
  }
  auto restored = replace_managed_entries(game, target);
  if (restored) {
    if (auto marker = write_mode_marker(game, vanilla); !marker) restored = std::move(marker);
  }
  if (!restored) {
    // The former entries are still whole in `other`; copy them back.
    replace_managed_entries(game, other).ok();
    return fail(restored.error().message);
  }
  return {};
}

}  // namespace

StepResult replace_managed_entries(const fs::path& destination, const fs::path& source) {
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
    if (ec) return run_error_from_io(ec);
  }
  for (auto name : managed_entries()) {
    const auto from = source / name;
    std::error_code ec;
    const auto status = fs::status(from, ec);
    Status copied;
    if (fs::is_regular_file(status)) {
      copied = copy_file_replace(from, destination / name);
    } else if (fs::is_directory(status)) {
      copied = copy_dir_recursive(from, destination / name);
    } else {
      continue;
    }
    if (!copied) return run_failed(fmt::format(fmt::runtime(msg::kRestoreFailed), name, copied.error()));
  }
  return {};
}

Result<ModeState> read_mode_state(std::string_view user_selected_dir) {
  auto game = require_minecraft_dir(user_selected_dir);
  if (!game) return std::move(game).take_failure();
  const fs::path& g = game.value();
  const auto vanilla = vanilla_snapshot_dir(g);
  const auto modded = modded_snapshot_dir(g);
  return ModeState{path_text(g), read_mode_marker(g), is_dir(vanilla), is_dir(modded)};
}

Result<ModeSwitchResult> perform_mode_switch(std::string_view user_selected_dir, std::string_view target_mode) {
  auto game_result = require_minecraft_dir(user_selected_dir);
  if (!game_result) return std::move(game_result).take_failure();
  const fs::path game = game_result.value();
  const auto target_vanilla = target_is_vanilla(target_mode);
  if (!target_vanilla) return fail(std::string(msg::kUnsupportedMode));
  const bool vanilla = *target_vanilla;
  // The folder already holds that mode: swapping would overwrite the snapshot
  // of the mode it is in with the other one's files.
  if (read_mode_marker(game) == vanilla) return switched(game, vanilla);

  const auto backups = backups_dir(game);
  if (auto made = ensure_dir(backups); !made) return fail(made.error());
  const auto target = vanilla ? vanilla_snapshot_dir(game) : modded_snapshot_dir(game);
  if (!is_dir(target)) return fail(std::string(vanilla ? msg::kNoVanillaSnapshot : msg::kNoModdedSnapshot));
  const auto other = vanilla ? modded_snapshot_dir(game) : vanilla_snapshot_dir(game);

  auto root = create_staging_root(backups);
  if (!root) return std::move(root).take_failure();
  const auto staged = root.value() / "current";
  if (auto made = ensure_dir(staged); !made) return fail(made.error());

  auto swapped = swap_entries(game, staged, target, other, vanilla);
  remove_staging_root(root.value());
  if (!swapped) return std::move(swapped).take_failure();
  return switched(game, vanilla);
}

}  // namespace zr::engine
