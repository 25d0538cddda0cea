#include "installer/run/engine_paths.h"

#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"

namespace zr::run {

namespace fs = std::filesystem;

void adopt_legacy_file(const fs::path& older, const fs::path& current) {
  std::error_code ec;
  if (fs::exists(current, ec) || ec) return;
  if (!fs::exists(fs::symlink_status(older, ec)) || ec) return;
  fs::rename(older, current, ec);
}

fs::path backups_dir(const fs::path& game_dir) {
  auto current = game_dir / settings::kBackupsFolderName;
  adopt_legacy_file(game_dir / settings::kLegacyBackupsFolderName, current);
  return current;
}

fs::path modded_snapshot_dir(const fs::path& game_dir) {
  const auto backups = backups_dir(game_dir);
  auto current = backups / settings::kModdedSnapshotName;
  adopt_legacy_file(backups / settings::kLegacyModdedSnapshotName, current);
  return current;
}

fs::path vanilla_snapshot_dir(const fs::path& game_dir) {
  return backups_dir(game_dir) / settings::kVanillaSnapshotName;
}

fs::path mode_marker_path(const fs::path& game_dir) {
  auto current = game_dir / settings::kModeMarkerFileName;
  adopt_legacy_file(game_dir / settings::kLegacyModeMarkerFileName, current);
  return current;
}

std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir) {
  return game_dir / settings::kRunLogsFolderName;
}

}  // namespace zr::run
