#pragma once
// The engine's own places in the game folder besides the resume record and
// the lock file (which the settings paths own).
#include <filesystem>

namespace zr::engine {

// `ziduravadurer_logs` in the game folder.
std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir);

}  // namespace zr::engine
