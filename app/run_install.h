#pragma once
// The two run commands: run_install (one install or uninstall at a time, on a
// worker thread) and cancel_install (tells the running job to stop).
#include <functional>

#include "app/dispatch.h"
#include "app/installer_state.h"
#include "app/task_runner.h"
#include "installer/host/cancel_token.h"
#include "installer/host/host.h"
#include "installer/records/install_records.h"

namespace zr::app {

// The whole job of one run. Reports every expected failure inside its
// OperationResult; an exception is an abnormal end.
using InstallJob = std::function<records::OperationResult(host::Host& host, records::InstallRequest request,
                                                          host::CancelToken cancel)>;

// The engine's run job with the program's real step services.
InstallJob engine_install_job();

// Refuses at once with "Another operation is currently running." while a run
// is in progress. Otherwise marks the state busy, gives the run a fresh token,
// runs `job` on a worker of `tasks`, clears the state whatever the job's
// outcome and only then answers: the OperationResult, or the text of the
// abnormal end.
void run_install(host::Host& host, InstallerState& state, TaskRunner& tasks, records::InstallRequest request,
                 InstallJob job, const Responder& respond);

// True when a running job's token was set; false when there is none.
bool cancel_install(InstallerState& state);

}  // namespace zr::app
