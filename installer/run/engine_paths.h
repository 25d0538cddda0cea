#pragma once
// The engine's own places in the game folder besides the resume record and
// the lock file (which the settings paths own): the logs, the backups folder,
// the two snapshots and the mode marker. The steps use them too (servers.dat
// backs up into the backups folder), so they live below the steps.
#include <filesystem>

namespace zr::run {

// `.ziduravadurer-backups` in the game folder (adopting `.zorurerir-backups`); not created.
std::filesystem::path backups_dir(const std::filesystem::path& game_dir);
// `ziduravadurer-latest` in the backups folder (adopting `zorurerir-latest`).
std::filesystem::path modded_snapshot_dir(const std::filesystem::path& game_dir);
// `vanilla-latest` in the backups folder.
std::filesystem::path vanilla_snapshot_dir(const std::filesystem::path& game_dir);
// `veldrastanvanilla.txt` in the game folder (adopting `tolvarvanilla.txt`).
std::filesystem::path mode_marker_path(const std::filesystem::path& game_dir);

// `ziduravadurer_logs` in the game folder.
std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir);

}  // namespace zr::run
