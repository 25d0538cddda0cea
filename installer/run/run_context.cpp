/*
 * Sets up the state of a run from its inputs, deriving the step count, the progress reporter and a
 * blank resume record before any step executes.
 */
#include "installer/run/run_context.h"

#include <utility>

#include "base/text.h"

namespace zr::run {

// Members initialize in declaration order, so inputs must stay declared before total_steps and
// progress: both read the stored copy, as inputs_in has been moved from by then.
RunContext::RunContext(RunInputs inputs_in)
    : inputs(std::move(inputs_in)),
      total_steps(inputs.action == records::InstallAction::uninstall ? 5 : 9),
      progress(platform::clock().monotonic_now(), inputs.performance_path),
      resume(initial_resume_record("")) {}

RunContext::RunContext(host::Host& host_in, records::InstallAction action_in,
                       records::InstallerSettings settings_in, host::CancelToken token)
    : RunContext(RunInputs{.settings = std::move(settings_in),
                           .action = action_in,
                           .host = &host_in,
                           .cancel_token = std::move(token)}) {}

std::filesystem::path RunContext::game_dir() const {
  return base::path_from_utf8(inputs.settings.minecraft_dir);
}

// Needs inputs.services to be set; the constructor taking a host leaves it null.
const StepServices& RunContext::step_services() const { return *inputs.services; }

// Both step numbers at 0 mean that no step has begun or completed, as begin_step numbers from 1.
nlohmann::json initial_resume_record(const std::string& timestamp) {
  return nlohmann::json{{"archive_path", ""},  {"completed_step", 0},  {"current_step", 0},
                        {"extracted_dir", ""}, {"online_version", ""}, {"timestamp", timestamp},
                        {"work_dir", ""}};
}

}  // namespace zr::run
