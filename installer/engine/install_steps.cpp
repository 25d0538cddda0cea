#include "installer/engine/install_steps.h"

#include "installer/text/text.h"

namespace zr::engine {

bool is_msi_extension(std::string_view extension) { return extension.size() == 3 && ascii_iequals(extension, "msi"); }

RunResult<std::string> run_install_steps(RunContext&) { return RunError::Failed("run_install_steps is not available yet."); }

}  // namespace zr::engine
