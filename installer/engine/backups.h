#pragma once
// The backups folder, the two snapshots, the mode marker and the managed
// entries of the game folder; the backup step and the version-marker step.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/run/engine_paths.h"
#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// The twelve entries a snapshot carries, in processing order.
const std::array<std::string_view, 12>& managed_entries();
// The first six: the modpack folders that install and uninstall back up.
const std::array<std::string_view, 6>& modpack_folders();

// True for vanilla mode; never fails.
bool read_mode_marker(const std::filesystem::path& game_dir);
// Writes "1\n" (vanilla) or "0\n" (modpack).
StepResult write_mode_marker(const std::filesystem::path& game_dir, bool vanilla);

// Rebuilds `snapshot` whole from the game folder's managed entries.
StepResult refresh_snapshot(const std::filesystem::path& game_dir, const std::filesystem::path& snapshot);

// The byte total of each modpack folder of the run's game folder.
std::vector<std::pair<std::string, std::uint64_t>> sum_backup_folder_sizes(const RunContext& ctx);

// Moves every modpack folder present aside to <name>_backup_<stamp>, with
// byte-weighted progress under the current step.
StepResult step_backup_existing_folders(RunContext& ctx);

// Install step 8 except its complete_step: version marker, modpack snapshot, mode marker.
StepResult step_write_installed_version(RunContext& ctx);

}  // namespace zr::engine
