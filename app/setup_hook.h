#pragma once
// The start-up hook: runs once on the UI thread after window `main` exists
// and before the first command.
#include "app/launch_options.h"
#include "base/result.h"
#include "installer/host/host.h"

namespace zr::app {

// Applies the setting overrides to the settings file (a failed save is
// ignored), maximizes window `main` or gives it its size, sets it always on
// top when asked (window errors are ignored, each by itself) and starts the
// detached launcher warm-up thread. Fails only when that thread cannot start.
Status setup_hook(host::Host& host, const LaunchOverrides& overrides);

}  // namespace zr::app
