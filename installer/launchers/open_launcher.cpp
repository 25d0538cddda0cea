#include "installer/launchers/open_launcher.h"

#include <fmt/format.h>

#include <chrono>

#include "base/text.h"
#include "installer/launchers/messages.h"
#include "platform/app_activation.h"
#include "platform/path_arg.h"
#include "platform/process.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

// cmd.exe and powershell.exe block the command's thread; past this they are
// killed and the way counts as failed, so the window never freezes.
constexpr std::chrono::seconds kShellTimeLimit{20};

const DetectedLauncher* find_id(const std::vector<DetectedLauncher>& list, std::string_view id) {
  for (const auto& entry : list) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

Status start_executable(const ExecutableTarget& target) {
  std::error_code ec;
  if (!fs::is_regular_file(target.program, ec)) return fail(std::string(msg::kLauncherExecutableMissing));
  auto started = platform::start_detached({platform::path_arg(target.program)});
  if (!started) {
    return fail(fmt::format(fmt::runtime(msg::kLauncherStartFailed), fmt::arg("err", started.error())));
  }
  return {};
}

// Runs a helper to its end (within the time limit); true when it exited with 0.
bool helper_succeeds(const std::vector<std::string>& argv) {
  auto run = platform::run_and_capture(argv, kShellTimeLimit);
  return run.ok() && run->status.success();
}

Status start_packaged_app(const PackagedAppTarget& target) {
  // The desktop shell opens the app on its own; that it started is enough.
  if (platform::start_detached({"explorer.exe", target.shell_target}).ok()) return {};
  if (platform::activate_packaged_app(target.app_id).ok()) return {};
  if (helper_succeeds({"cmd.exe", "/c", "start", "", target.shell_target})) return {};
  if (helper_succeeds(
          {"powershell.exe", "-NoProfile", "-Command", "Start-Process '" + target.shell_target + "'"})) {
    return {};
  }
  return fail(std::string(msg::kLauncherActivationFailed));
}

}  // namespace

Status start_launch_target(const LaunchTarget& target) {
  if (const auto* program = std::get_if<ExecutableTarget>(&target)) return start_executable(*program);
  return start_packaged_app(std::get<PackagedAppTarget>(target));
}

Status open_launcher(std::string_view id) {
  const std::string_view wanted = base::trim(id);
  if (wanted.empty()) return fail(std::string(msg::kLauncherSelectionEmpty));
  auto list = list_launchers_cached(false);
  const DetectedLauncher* found = find_id(list, wanted);
  if (found == nullptr) {
    list = list_launchers_cached(true);
    found = find_id(list, wanted);
  }
  if (found == nullptr) return fail(std::string(msg::kLauncherNotAvailable));
  return start_launch_target(found->target);
}

}  // namespace zr::launchers
