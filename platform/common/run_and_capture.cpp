// Running a program to its end and taking its output: the same on every
// system once a child process can be started, waited for and killed.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace zr::platform {

Result<ProgramRun> run_and_capture(const std::vector<std::string>& argv, ProcessOptions options) {
  options.capture_output = true;
  auto child = ChildProcess::start(argv, options);
  if (!child.ok()) return std::move(child).take_failure();
  auto status = child->wait();
  if (!status.ok()) return std::move(status).take_failure();
  return ProgramRun{*status, child->output()};
}

Result<ProgramRun> run_and_capture(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                                   ProcessOptions options) {
  options.capture_output = true;
  auto child = ChildProcess::start(argv, options);
  if (!child.ok()) return std::move(child).take_failure();
  auto ended = child->wait_for(time_limit);
  if (!ended.ok()) return std::move(ended).take_failure();
  const std::optional<ExitStatus>& status = ended.value();
  if (!status) {
    (void)child->kill();
    (void)child->wait();
    return fail(argv[0] + " did not finish within " + std::to_string(time_limit.count()) + " ms.");
  }
  return ProgramRun{*status, child->output()};
}

}  // namespace zr::platform
