#include "installer/engine/engine_paths.h"

#include "installer/engine/backups.h"
#include "platform/clock.h"

namespace zr::engine {

std::string timestamp_now() { return platform::format_local_now("%Y-%m-%d %H:%M:%S"); }

std::string timestamp_compact() { return platform::format_local_now("%Y%m%d_%H%M%S"); }

std::filesystem::path resume_progress_path(const std::filesystem::path& game_dir) {
  auto current = game_dir / "ziduravadurer_progress.json";
  adopt_legacy_file(game_dir / "zorurerir_progress.json", current);
  return current;
}

std::filesystem::path install_lock_path(const std::filesystem::path& game_dir) {
  auto current = game_dir / "ziduravadurer_install.lock";
  adopt_legacy_file(game_dir / "zorurerir_install.lock", current);
  return current;
}

std::filesystem::path run_logs_dir(const std::filesystem::path& game_dir) { return game_dir / "ziduravadurer_logs"; }

}  // namespace zr::engine
