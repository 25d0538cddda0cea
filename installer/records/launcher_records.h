#pragma once
// Records of list_available_launchers and get_launch_options.
#include <optional>
#include <string>
#include <vector>

namespace zr::records {

// One detected launcher as the interface sees it.
struct LauncherInstance {
  std::string id;
  std::string name;
  std::string data_root;
  std::string minecraft_dir;

  bool operator==(const LauncherInstance&) const = default;
};

// The launch request from the command line; fixed for the life of the process.
struct LaunchRuntimeState {
  std::optional<std::string> action;  // "install", "uninstall" or none
  bool auto_run = false;

  bool operator==(const LaunchRuntimeState&) const = default;
};

void launcher_instance_to_json(std::string& out, const LauncherInstance& launcher);
// The answer of list_available_launchers: a compact array in list order.
void launcher_instances_to_json(std::string& out, const std::vector<LauncherInstance>& launchers);
void launch_runtime_state_to_json(std::string& out, const LaunchRuntimeState& state);

}  // namespace zr::records
