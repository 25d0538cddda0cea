/*
 * Turns each detected launcher into a record for the interface, moving over its id, name, data
 * root and Minecraft folder.
 */
#include "app/launcher_list.h"

#include "installer/launchers/launcher_detection.h"

namespace zr::app {

std::vector<records::LauncherInstance> list_available_launchers() {
  std::vector<records::LauncherInstance> out;
  for (auto& d : launchers::list_launchers_cached(false)) {
    out.push_back({std::move(d.id), std::move(d.name), std::move(d.data_root), std::move(d.minecraft_dir)});
  }
  return out;
}

}  // namespace zr::app
