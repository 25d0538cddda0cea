#pragma once
// One whole install or uninstall run: preparation, the game folder's lock file,
// the step sequence, and the result record.
#include <filesystem>
#include <optional>
#include <string>

#include "installer/host/cancel_token.h"
#include "installer/records/install_records.h"
#include "installer/run/run_context.h"
#include "installer/run/step_services.h"

namespace zr::host {
class Host;
}

namespace zr::engine {

// Runs one install or uninstall; never fails (every outcome is a result record).
records::OperationResult run_install_job(host::Host& host, records::InstallRequest request,
                                         host::CancelToken cancel_token, const run::StepServices& services);

// The step-duration history file; none when the per-user folders are unknown.
std::optional<std::filesystem::path> performance_file_path();

// Removes the run's own work folder (archive copy, extracted files) after a
// failed or cancelled run; the download cache stays for resuming.
void discard_run_work(const run::RunContext& ctx);

// The five uninstall steps on a prepared context.
run::RunResult<std::string> run_uninstall_steps(run::RunContext& ctx);

// The result record of a run's outcome.
records::OperationResult operation_result_from(const run::RunResult<std::string>& outcome);

}  // namespace zr::engine
