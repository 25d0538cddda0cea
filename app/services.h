#pragma once
// The real operations behind the install steps' seam, for the program and the
// loopback test shell.
#include "installer/run/step_services.h"

namespace zr::app {

// Every operation of the seam, each from the module that owns it.
run::StepServices real_step_services();

}  // namespace zr::app
