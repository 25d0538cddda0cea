/*
 * Joins the log folder's name to the game folder's path, without touching the disk.
 */
#include "installer/engine/engine_paths.h"

namespace zr::engine {

std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir) { return game_dir / "ziduravadurer_logs"; }

}  // namespace zr::engine
