/*
 * Turns launcher records into JSON text at the end of the caller's string; the list form passes
 * the single-record function to write_list, so a launcher has the same keys alone or in a list.
 */
#include "installer/records/launcher_records.h"

#include "installer/json/writer.h"

namespace zr::records {

void launcher_instance_to_json(std::string& out, const LauncherInstance& launcher) {
  json::ObjectWriter(out)
      .text("id", launcher.id)
      .text("name", launcher.name)
      .text("dataRoot", launcher.data_root)
      .text("minecraftDir", launcher.minecraft_dir)
      .finish();
}

void launcher_instances_to_json(std::string& out, const std::vector<LauncherInstance>& launchers) {
  json::write_list(out, launchers, launcher_instance_to_json);
}

void launch_runtime_state_to_json(std::string& out, const LaunchRuntimeState& state) {
  json::ObjectWriter(out).opt_text("action", state.action).boolean("autoRun", state.auto_run).finish();
}

}  // namespace zr::records
