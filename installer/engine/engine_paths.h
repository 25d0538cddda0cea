#pragma once
// The engine's own files in the game folder and its time stamps.
#include <filesystem>
#include <string>

namespace zr::engine {

// "%Y-%m-%d %H:%M:%S", local time (log lines and events).
std::string timestamp_now();
// "%Y%m%d_%H%M%S", local time (file names, the lock file).
std::string timestamp_compact();

// `ziduravadurer_progress.json` in the game folder, adopting the older name.
std::filesystem::path resume_progress_path(const std::filesystem::path& game_dir);
// `ziduravadurer_install.lock` in the game folder, adopting the older name.
std::filesystem::path install_lock_path(const std::filesystem::path& game_dir);
// `ziduravadurer_logs` in the game folder.
std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir);

}  // namespace zr::engine
