#pragma once
// The nine install steps of one run, in order, with their cancel and skip checks.
#include <string>

#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// Runs steps 1 to 9 on the prepared context; "Installation Complete!" or the first RunError.
run::RunResult<std::string> run_install_steps(run::RunContext& ctx);

}  // namespace zr::engine
