#include "app/launcher_list.h"

namespace zr::app {
namespace {

// One detected launcher as the detection reports it.
struct DetectedLauncherView {
  std::string id, name, data_root, minecraft_dir;
};

// The detection cache; answers an empty list until launcher detection is
// built into the program.
std::vector<DetectedLauncherView> cached_launchers() { return {}; }

}  // namespace

std::vector<LauncherInstance> list_available_launchers() {
  std::vector<LauncherInstance> out;
  for (auto& d : cached_launchers()) out.push_back({d.id, d.name, d.data_root, d.minecraft_dir});
  return out;
}

}  // namespace zr::app
