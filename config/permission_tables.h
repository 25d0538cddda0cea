#pragma once
// The shell's stock permission tables and what window `main` is granted.
#include <string>
#include <vector>

#include "config/app_context.h"

namespace zr::config {

// The nine group tables ("core:app" ... "core:window").
std::vector<PermissionTable> stock_permission_tables();

// The entries of the table "core": the default sets, in grant order.
std::vector<std::string> core_default_sets();

// The window commands granted beyond the default sets (for the title bar).
std::vector<std::string> extra_window_grants();

}  // namespace zr::config
