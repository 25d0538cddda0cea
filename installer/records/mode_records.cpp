/*
 * Writes the two mode answers as flat JSON objects whose keys follow the order of the calls; the
 * functions copy what the record holds, so the mode and snapshot flags must be settled before they
 * run.
 */
#include "installer/records/mode_records.h"

#include "installer/json/writer.h"

namespace zr::records {

void mode_state_to_json(std::string& out, const ModeState& state) {
  json::ObjectWriter(out)
      .text("mcDir", state.mc_dir)
      .boolean("isVanillaMode", state.is_vanilla_mode)
      .boolean("hasVanillaSnapshot", state.has_vanilla_snapshot)
      .boolean("hasZiduravadurerSnapshot", state.has_ziduravadurer_snapshot)
      .finish();
}

void mode_switch_result_to_json(std::string& out, const ModeSwitchResult& result) {
  json::ObjectWriter(out)
      .text("mcDir", result.mc_dir)
      .boolean("isVanillaMode", result.is_vanilla_mode)
      .text("message", result.message)
      .finish();
}

}  // namespace zr::records
