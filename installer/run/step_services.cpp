/*
 * Builds a StepServices whose members can all be called: Java detection does its real work, and
 * the others answer with an error naming the member. A caller may replace single members and keep
 * the rest, since calling an empty std::function would throw std::bad_function_call instead of
 * returning a failure.
 */
#include "installer/run/step_services.h"

#include <string>

#include "installer/settings/java_detect.h"

namespace zr::engine {

namespace {

// The name comes first, so "extract_archive" gives "extract_archive is not available yet."
std::string not_available(const char* name) { return std::string(name) + " is not available yet."; }

}  // namespace

StepServices unavailable_step_services() {
  StepServices s;
  s.fetch_online_version = [](const InstallerSettings&) {
    // This result type has no failure state, so the text travels in the error field beside an
    // empty version.
    return OnlineVersionResult{std::nullopt, not_available("fetch_online_version")};
  };
  s.download_archive_step = [](RunContext&) -> StepResult {
    return RunError::Failed(not_available("download_archive_step"));
  };
  s.extract_archive = [](RunContext&, const std::filesystem::path&,
                         const std::filesystem::path&) -> StepResult {
    return RunError::Failed(not_available("extract_archive"));
  };
  s.configure_official_launcher = [](RunContext&, const std::filesystem::path&,
                                     const NeoForgeTarget&) -> StepResult {
    return RunError::Failed(not_available("configure_official_launcher"));
  };
  s.configure_instance_launcher = [](RunContext&, const NeoForgeTarget&) -> StepResult {
    return RunError::Failed(not_available("configure_instance_launcher"));
  };
  s.configure_modrinth_launcher = [](RunContext&, const NeoForgeTarget&) -> StepResult {
    return RunError::Failed(not_available("configure_modrinth_launcher"));
  };
  s.update_servers_dat = [](const std::filesystem::path&) -> RunResult<bool> {
    return RunError::Failed(not_available("update_servers_dat"));
  };
  // Passes the configured path straight through.
  s.detect_java = [](std::string_view configured) { return zr::detect_java(configured); };
  return s;
}

}  // namespace zr::engine
