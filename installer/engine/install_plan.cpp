#include "installer/engine/install_plan.h"

#include <algorithm>

#include "base/text.h"
#include "installer/engine/messages.h"
#include "installer/settings/settings_file.h"
#include "installer/settings/version_marker.h"

namespace zr::engine {

namespace {

std::vector<InstallStep> plan_steps(InstallAction action, const std::vector<std::uint8_t>& skip) {
  std::vector<InstallStep> steps;
  auto add = [&](const auto& names) {
    std::uint8_t n = 1;
    for (auto name : names) {
      const bool skipped = std::find(skip.begin(), skip.end(), n) != skip.end();
      steps.push_back(InstallStep{n, std::string(name), !skipped});
      ++n;
    }
  };
  if (action == InstallAction::uninstall) {
    add(msg::kUninstallSteps);
  } else {
    add(msg::kInstallSteps);
  }
  return steps;
}

}  // namespace

InstallPlan build_install_plan(const InstallRequest& request, const StepServices& services) {
  const InstallerSettings s = effective_settings(request.settings);
  const std::string& channel = s.archive_channel;
  const std::string local = read_installed_version(s.minecraft_dir);
  const OnlineVersionResult fetched = services.fetch_online_version(s);
  const std::string online = fetched.version.value_or("");
  const std::string online_cmp = comparable_version(online, channel);

  InstallPlan plan;
  plan.action = request.action;
  plan.up_to_date = !online_cmp.empty() && online_cmp == comparable_version(local, channel);
  if (is_blank(s.local_archive_path) && is_blank(s.modpack_url))
    plan.warnings.emplace_back(msg::kNoArchiveSource);
  const bool official = s.launcher_kind == LauncherKind::official || s.launcher_kind == LauncherKind::other;
  if (s.install_forge && official && services.detect_java(s.java_path).empty()) {
    plan.warnings.emplace_back(msg::kJavaNotDetectedYet);
  }
  if (fetched.error) plan.warnings.push_back(*fetched.error);
  plan.steps = plan_steps(request.action, request.skip_steps);
  plan.local_version = display_version(local, channel);
  plan.online_version = display_version(online, channel);
  plan.requires_confirmation =
      plan.up_to_date && !request.force_reinstall && request.action == InstallAction::install;
  return plan;
}

}  // namespace zr::engine
