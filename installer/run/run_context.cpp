#include "installer/run/run_context.h"

#include <utility>

#include "base/text.h"

namespace zr::engine {

RunContext::RunContext(Host& host_in, InstallAction action_in, InstallerSettings settings_in,
                       CancelToken token)
    : settings(std::move(settings_in)),
      action(action_in),
      host(&host_in),
      cancel_token(std::move(token)),
      resume(initial_resume_record("")),
      run_started(platform::clock().monotonic_now()),
      total_steps(action_in == InstallAction::uninstall ? 5 : 9),
      step_started(run_started) {}

std::filesystem::path RunContext::game_dir() const { return path_from_utf8(settings.minecraft_dir); }

const StepServices& RunContext::step_services() const { return *services; }

nlohmann::json initial_resume_record(const std::string& timestamp) {
  return nlohmann::json{{"archive_path", ""},  {"completed_step", 0},  {"current_step", 0},
                        {"extracted_dir", ""}, {"online_version", ""}, {"timestamp", timestamp},
                        {"work_dir", ""}};
}

}  // namespace zr::engine
