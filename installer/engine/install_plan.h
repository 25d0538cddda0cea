#pragma once
// What a run with a request would do, without changing anything.
#include "installer/records/install_records.h"
#include "installer/run/step_services.h"

namespace zr::engine {

// Body of plan_install: reads the version marker, asks for the online version
// and may look for Java; writes nothing, sends nothing, takes no lock.
records::InstallPlan build_install_plan(const records::InstallRequest& request,
                                        const run::StepServices& services);

}  // namespace zr::engine
