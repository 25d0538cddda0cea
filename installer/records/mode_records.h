#pragma once
// Records of get_mode_state and switch_mode.
#include <string>

namespace zr::records {

// Answer of get_mode_state.
struct ModeState {
  std::string mc_dir;
  bool is_vanilla_mode = false;
  bool has_vanilla_snapshot = false;
  bool has_ziduravadurer_snapshot = false;

  bool operator==(const ModeState&) const = default;
};

// Answer of switch_mode.
struct ModeSwitchResult {
  std::string mc_dir;
  bool is_vanilla_mode = false;
  std::string message;

  bool operator==(const ModeSwitchResult&) const = default;
};

void mode_state_to_json(std::string& out, const ModeState& state);
void mode_switch_result_to_json(std::string& out, const ModeSwitchResult& result);

}  // namespace zr::records
