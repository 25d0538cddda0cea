#pragma once
// The real operations behind the install steps' seam, for the program and the
// loopback test shell.
#include "installer/run/step_services.h"

namespace zr::app {

// Starts from the not-available default; each module plugs its operation in.
engine::StepServices real_step_services();

}  // namespace zr::app
