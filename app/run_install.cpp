#include "app/run_install.h"

#include <exception>
#include <memory>

#include "app/messages.h"

namespace zr::app {
namespace {

CommandAnswer job_answer(Host& host, InstallRequest request, const InstallJob& job,
                         const CancelToken& token) {
  try {
    OperationResult result = job(host, std::move(request), token);
    std::string text;
    operation_result_to_json(text, result);
    return {true, std::move(text)};
  } catch (const std::exception& e) {
    return {false, messages::ended_abnormally("run_install", e.what())};
  } catch (...) {
    return {false, messages::ended_abnormally("run_install", "unknown exception")};
  }
}

}  // namespace

void run_install(Host& host, InstallerState& state, TaskRunner& tasks, InstallRequest request, InstallJob job,
                 Responder respond) {
  if (!state.try_begin_run()) {
    respond({false, std::string(messages::kOperationRunning)});
    return;
  }
  CancelToken token;
  state.set_cancel_token(token);
  auto shared_request = std::make_shared<InstallRequest>(std::move(request));
  try {
    tasks.spawn([&host, &state, shared_request, job = std::move(job), token, respond] {
      CommandAnswer answer = job_answer(host, std::move(*shared_request), job, token);
      // Cleared before the answer, so the page may start the next run at once.
      state.end_run(token);
      respond(std::move(answer));
    });
  } catch (const std::exception& e) {
    state.end_run(token);
    respond({false, messages::ended_abnormally("run_install", e.what())});
  }
}

bool cancel_install(InstallerState& state) { return state.cancel(); }

}  // namespace zr::app
