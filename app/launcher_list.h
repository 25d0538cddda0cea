#pragma once
// The body of list_available_launchers.
#include <vector>

#include "installer/records/launcher_records.h"

namespace zr::app {

// The launchers found on this machine, from the detection cache (a fresh
// detection when the cache is empty). Never fails; empty when none is found.
std::vector<records::LauncherInstance> list_available_launchers();

}  // namespace zr::app
