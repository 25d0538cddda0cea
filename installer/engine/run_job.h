#pragma once
// One whole install or uninstall run: preparation, the game folder's lock file,
// the step sequence, and the result record.
#include <filesystem>
#include <optional>
#include <string>

#include "installer/records/install_records.h"
#include "installer/run/run_context.h"
#include "installer/run/step_services.h"
#include "installer/host/cancel_token.h"

namespace zr {
class Host;
}

namespace zr::engine {

// Runs one install or uninstall; never fails (every outcome is a result record).
OperationResult run_install_job(Host& host, InstallRequest request, CancelToken cancel_token,
                                const StepServices& services);

enum class LockState { acquired, already_present };

// Takes `ziduravadurer_install.lock` in the game folder with one exclusive
// create, so two processes can never both hold it. An error text when the
// folder or the file cannot be made.
Result<LockState> acquire_install_lock(const std::filesystem::path& game_dir);
// Deletes the lock file; errors are ignored.
void release_install_lock(const std::filesystem::path& game_dir);

// The step-duration history file; none when the per-user folders are unknown.
std::optional<std::filesystem::path> performance_file_path();

// The five uninstall steps on a prepared context.
RunResult<std::string> run_uninstall_steps(RunContext& ctx);

// The result record of a run's outcome.
OperationResult operation_result_from(const RunResult<std::string>& outcome);

}  // namespace zr::engine
