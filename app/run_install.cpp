/*
 * Gates a job through InstallerState, runs it on a TaskRunner thread and turns its outcome into
 * one answer; the run is ended before the answer whether the worker finished or never started.
 */
#include "app/run_install.h"

#include <exception>
#include <memory>

#include "app/messages.h"

namespace zr::app {
namespace {

// Catches everything, JSON writing included, because an exception leaving the worker thread would
// terminate the process.
CommandAnswer job_answer(host::Host& host, records::InstallRequest request, const InstallJob& job,
                         const host::CancelToken& token) {
  try {
    records::OperationResult result = job(host, std::move(request), token);
    std::string text;
    records::operation_result_to_json(text, result);
    return {true, std::move(text)};
  } catch (const std::exception& e) {
    return {false, msg::ended_abnormally("run_install", e.what())};
  } catch (...) {
    return {false, msg::ended_abnormally("run_install", "unknown exception")};
  }
}

}  // namespace

void run_install(host::Host& host, InstallerState& state, TaskRunner& tasks, records::InstallRequest request,
                 InstallJob job, const Responder& respond) {
  if (!state.try_begin_run()) {
    respond({false, std::string(msg::kOperationRunning)});
    return;
  }
  host::CancelToken token;
  state.set_cancel_token(token);
  // std::function needs a copyable callable and the lambda's captures are const; through the
  // shared pointer the request can still be moved out.
  auto shared_request = std::make_shared<records::InstallRequest>(std::move(request));
  try {
    tasks.spawn([&host, &state, shared_request, job = std::move(job), token, respond] {
      CommandAnswer answer = job_answer(host, std::move(*shared_request), job, token);
      // Cleared before the answer, so the page may start the next run at once.
      state.end_run(token);
      respond(std::move(answer));
    });
  } catch (const std::exception& e) {
    // No worker exists to end this run; left open, it would block later ones.
    state.end_run(token);
    respond({false, msg::ended_abnormally("run_install", e.what())});
  }
}

bool cancel_install(InstallerState& state) { return state.cancel(); }

}  // namespace zr::app
