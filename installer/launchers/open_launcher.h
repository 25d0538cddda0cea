#pragma once
// Starting one of the detected launchers by its id.
#include <string_view>

#include "base/result.h"
#include "installer/launchers/launcher_detection.h"

namespace zr::launchers {

// Starts the launcher with this id (trimmed, exact): from the cached list, else
// a fresh detection. Returns once it is started (or every way failed); never
// waits for the launcher itself. Fails with the texts of messages.h.
Status open_launcher(std::string_view id);

// Starts one target: a program file detached (reaped when it ends; the
// official launcher's program on Linux too), or a packaged app through the desktop shell, the app activation,
// `cmd.exe start` and `powershell.exe Start-Process`, each only when the one before failed.
Status start_launch_target(const LaunchTarget& target);

}  // namespace zr::launchers
