#pragma once
// Starting a packaged app by its AppUserModelID through the system's app
// activation (COM's application activation manager on Windows).
#include <string_view>

#include "base/result.h"

namespace zr::platform {

// Activates the packaged app; fails where the system has no such activation
// (every system but Windows) or the activation is refused.
Status activate_packaged_app(std::string_view app_id);

}  // namespace zr::platform
