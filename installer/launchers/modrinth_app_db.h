#pragma once
// The Modrinth App keeps its instances in the SQLite database app.db of its data
// folder. For the launcher kind modrinth, install step 6 registers the modpack
// there as the instance ZiduravaduRER (NeoForge, the pack's versions, the
// player's memory), in the current layout (instances with content sets, links
// and launch overrides) or the older one (a single profiles table).
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "installer/records/neoforge_target.h"
#include "installer/run/run_error.h"
#include "installer/sqlite/database.h"

namespace zr::run {
struct RunContext;
}

namespace zr::launchers {

// The folder that holds the app's instances: the data root's own profiles
// folder, or that of the custom_dir the player set in the app.
std::filesystem::path modrinth_config_dir(const std::filesystem::path& data_root);
// <config dir>/profiles/ZiduravaduRER: the game folder the app runs for the pack.
std::filesystem::path modrinth_instance_folder(const std::filesystem::path& data_root);

// Registers or updates the instance inside one transaction that is rolled back
// on every failure. `now` is the time stamp (seconds since 1970, UTC) written
// into every created and modified column. Returns "ZiduravaduRER".
Result<std::string> configure_modrinth_app_db(sqlite::Database& db, const records::NeoForgeTarget& target,
                                              std::uint32_t memory_mib, std::int64_t now);
// The same with the time stamp taken from the clock.
Result<std::string> configure_modrinth_app_db(sqlite::Database& db, const records::NeoForgeTarget& target,
                                              std::uint32_t memory_mib);

// Backs up, opens and configures <data_root>/app.db, then creates `game_dir`,
// which must be the app's instance folder for the pack.
run::StepResult configure_modrinth_app(const std::filesystem::path& data_root,
                                       const std::filesystem::path& game_dir,
                                       const records::NeoForgeTarget& target, std::uint32_t memory_mib);

// Install step 6 for the launcher kind modrinth: the settings' launcher data
// root (the detected one when it is blank) and game folder.
run::StepResult configure_modrinth_launcher(run::RunContext& ctx, const records::NeoForgeTarget& target);

}  // namespace zr::launchers
