// The engine's run job, plugged into run_install.
#include "app/run_install.h"

namespace zr::app {

InstallJob engine_install_job() { return {}; }

}  // namespace zr::app
