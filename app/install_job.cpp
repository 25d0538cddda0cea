// The engine's run job, plugged into run_install.
#include "app/run_install.h"
#include "app/services.h"
#include "installer/engine/run_job.h"

namespace zr::app {

InstallJob engine_install_job() {
  return [](host::Host& host, records::InstallRequest request, host::CancelToken cancel) {
    static const run::StepServices kServices = real_step_services();
    return engine::run_install_job(host, std::move(request), std::move(cancel), kServices);
  };
}

}  // namespace zr::app
