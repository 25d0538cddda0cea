#pragma once
// What a run with a request would do, without changing anything.
#include "installer/records/install_records.h"
#include "installer/run/step_services.h"

namespace zr::engine {

// Body of plan_install: reads the version marker, asks for the online version
// and may look for Java; writes nothing, sends nothing, takes no lock.
InstallPlan build_install_plan(const InstallRequest& request, const StepServices& services);

}  // namespace zr::engine
