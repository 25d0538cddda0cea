#pragma once
// The mode query and the swap of the game folder between the vanilla and the
// modpack snapshot.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "installer/records/mode_records.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// Body of get_mode_state; adopts older names and recovers a switch that was
// cut off (when no other process holds the folder's lock) as side effects.
Result<records::ModeState> read_mode_state(std::string_view user_selected_dir);

// Body of switch_mode, under the folder's lock file. A target that the mode
// marker already names changes no file (once its snapshot is known to exist).
// A switch that fails is rolled back by renames; one cut off is recovered by
// the next get_mode_state, switch_mode or run.
Result<records::ModeSwitchResult> perform_mode_switch(std::string_view user_selected_dir,
                                                      std::string_view target_mode);

// Rolls back (or, when its marker was written, finishes) every switch of the
// game folder that was cut off. The caller holds the folder's lock.
void recover_pending_switches(const std::filesystem::path& game_dir);

// True for the name of a switch's staging root (`.swap-stage-...`).
bool is_staging_root_name(std::string_view name);

// Deletes every managed entry of `destination`, then copies in those `source` holds.
run::StepResult replace_managed_entries(const std::filesystem::path& destination,
                                        const std::filesystem::path& source);

}  // namespace zr::engine
