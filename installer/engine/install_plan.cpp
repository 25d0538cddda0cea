/*
 * Works out a plan from the effective settings, the installed version marker and the version
 * fetched online. Each version takes two forms: a comparable one that decides whether the folder
 * is up to date, and a display one for the plan. Missing sources, missing Java and a failed fetch
 * become warnings, so a plan still comes back.
 */
#include "installer/engine/install_plan.h"

#include <algorithm>

#include "base/text.h"
#include "installer/engine/messages.h"
#include "installer/records/launcher_kinds.h"
#include "installer/settings/settings_file.h"
#include "installer/settings/version_marker.h"

namespace zr::engine {

namespace {

std::vector<records::InstallStep> plan_steps(records::InstallAction action,
                                             const std::vector<std::uint8_t>& skip) {
  std::vector<records::InstallStep> steps;
  auto add = [&](const auto& names) {
    // Counts from 1 because the skip list holds step numbers: a skip list of {4} keeps the fourth
    // step in the plan but marks it as not to run.
    std::uint8_t n = 1;
    for (auto name : names) {
      const bool skipped = std::find(skip.begin(), skip.end(), n) != skip.end();
      steps.push_back(records::InstallStep{n, std::string(name), !skipped});
      ++n;
    }
  };
  if (action == records::InstallAction::uninstall) {
    add(msg::kUninstallSteps);
  } else {
    add(msg::kInstallSteps);
  }
  return steps;
}

}  // namespace

records::InstallPlan build_install_plan(const records::InstallRequest& request,
                                        const run::StepServices& services) {
  const records::InstallerSettings s = settings::effective_settings(request.settings);
  const std::string& channel = s.archive_channel;
  const std::string local = settings::read_installed_version(s.minecraft_dir);
  const run::OnlineVersionResult fetched = services.fetch_online_version(s);
  const std::string online = fetched.version.value_or("");
  const std::string online_cmp = settings::comparable_version(online, channel);

  records::InstallPlan plan;
  plan.action = request.action;
  // Without the empty check, a failed fetch and a missing local version could compare equal and
  // pass for up to date.
  plan.up_to_date = !online_cmp.empty() && online_cmp == settings::comparable_version(local, channel);
  if (base::is_blank(s.local_archive_path) && base::is_blank(s.modpack_url))
    plan.warnings.emplace_back(msg::kNoArchiveSource);
  const bool needs_java = records::launcher_kind_traits(s.launcher_kind).needs_java;
  // The cheap conditions come first, so Java is looked for only when the launcher step would need
  // it.
  if (s.install_forge && needs_java && services.detect_java(s.java_path).empty()) {
    plan.warnings.emplace_back(msg::kJavaNotDetectedYet);
  }
  if (fetched.error) plan.warnings.push_back(*fetched.error);
  plan.steps = plan_steps(request.action, request.skip_steps);
  plan.local_version = settings::display_version(local, channel);
  plan.online_version = settings::display_version(online, channel);
  // The same rule as version_check, which stops an unforced install of an equal version.
  plan.requires_confirmation =
      plan.up_to_date && !request.force_reinstall && request.action == records::InstallAction::install;
  return plan;
}

}  // namespace zr::engine
