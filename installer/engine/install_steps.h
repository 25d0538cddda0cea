#pragma once
// The nine install steps of one run, in order, with their cancel and skip checks.
#include <string>
#include <string_view>

#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// Runs steps 1 to 9 on the prepared context; "Installation Complete!" or the first RunError.
run::RunResult<std::string> run_install_steps(run::RunContext& ctx);

// True for an extension text of exactly three characters equal to "msi" ignoring ASCII case.
bool is_msi_extension(std::string_view extension);

}  // namespace zr::engine
