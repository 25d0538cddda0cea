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

namespace zr {
class Host;
}

namespace zr::engine {

// Runs one install or uninstall; never fails (every outcome is a result record).
OperationResult run_install_job(Host& host, InstallRequest request, CancelToken cancel_token,
                                const StepServices& services);

// The step-duration history file; none when the per-user folders are unknown.
std::optional<std::filesystem::path> performance_file_path();

// Removes the run's own work folder (archive copy, extracted files) after a
// failed or cancelled run; the download cache stays for resuming.
void discard_run_work(const RunContext& ctx);

// The five uninstall steps on a prepared context.
RunResult<std::string> run_uninstall_steps(RunContext& ctx);

// The result record of a run's outcome.
OperationResult operation_result_from(const RunResult<std::string>& outcome);

}  // namespace zr::engine
