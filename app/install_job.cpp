// The engine's run job, plugged into run_install.
#include "app/run_install.h"
#include "app/services.h"
#include "installer/engine/run_job.h"

namespace zr::app {

InstallJob engine_install_job() {
  return [](Host& host, InstallRequest request, CancelToken cancel) {
    static const engine::StepServices services = real_step_services();
    return engine::run_install_job(host, std::move(request), std::move(cancel), services);
  };
}

}  // namespace zr::app
