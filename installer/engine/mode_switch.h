#pragma once
// The mode query and the swap of the game folder between the vanilla and the
// modpack snapshot.
#include <filesystem>
#include <string_view>

#include "installer/records/mode_records.h"
#include "installer/run/run_error.h"
#include "installer/text/result.h"

namespace zr::engine {

// Body of get_mode_state; adopts older names as a side effect.
Result<ModeState> read_mode_state(std::string_view user_selected_dir);

// Body of switch_mode. A target that the mode marker already names changes no
// file. Any failure leaves every entry the game folder held in the folder, the
// staging folder or the other snapshot.
Result<ModeSwitchResult> perform_mode_switch(std::string_view user_selected_dir, std::string_view target_mode);

// Deletes every managed entry of `destination`, then copies in those `source` holds.
StepResult replace_managed_entries(const std::filesystem::path& destination, const std::filesystem::path& source);

}  // namespace zr::engine
