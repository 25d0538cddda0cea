/*
 * Builds the paths of the engine's places under a given game folder. Places that once had another
 * name go through adopt_legacy_path before their current path is returned, and both snapshots are
 * built on backups_dir.
 */
#include "installer/run/engine_paths.h"

#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"

namespace zr::run {

namespace fs = std::filesystem;

fs::path backups_dir(const fs::path& game_dir) {
  auto current = game_dir / settings::kBackupsFolderName;
  settings::adopt_legacy_path(game_dir / settings::kLegacyBackupsFolderName, current);
  return current;
}

fs::path modded_snapshot_dir(const fs::path& game_dir) {
  // The backups folder is settled first, so the snapshot's older name is looked up inside the
  // folder that will be used.
  const auto backups = backups_dir(game_dir);
  auto current = backups / settings::kModdedSnapshotName;
  settings::adopt_legacy_path(backups / settings::kLegacyModdedSnapshotName, current);
  return current;
}

fs::path vanilla_snapshot_dir(const fs::path& game_dir) {
  return backups_dir(game_dir) / settings::kVanillaSnapshotName;
}

fs::path mode_marker_path(const fs::path& game_dir) {
  auto current = game_dir / settings::kModeMarkerFileName;
  settings::adopt_legacy_path(game_dir / settings::kLegacyModeMarkerFileName, current);
  return current;
}

std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir) {
  return game_dir / settings::kRunLogsFolderName;
}

}  // namespace zr::run
