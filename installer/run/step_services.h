#pragma once
// The one seam through which the install steps reach the download, the
// extraction and the launcher integration. The program plugs the real
// operations in (app/services.cpp); tests plug fakes in.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "installer/records/installer_settings.h"
#include "installer/records/neoforge_target.h"
#include "installer/run/run_error.h"

namespace zr::run {

struct RunContext;

// Answer of the online version check: the first valid version line a source
// gave, and the one error text the check reports (HTML pages only).
struct OnlineVersionResult {
  std::optional<std::string> version;
  std::optional<std::string> error;
};

struct StepServices {
  // Never fails; sends no event and writes no log line.
  std::function<OnlineVersionResult(const records::InstallerSettings& settings)> fetch_online_version;
  // Install step 2 with its own cancel check, begin_step and skip check; never complete_step.
  std::function<StepResult(RunContext& ctx)> download_archive_step;
  // Extracts the archive below `destination`, reporting under step 3.
  std::function<StepResult(RunContext& ctx, const std::filesystem::path& archive,
                           const std::filesystem::path& destination)>
      extract_archive;
  // Install step 6 for the launcher kinds official and other.
  std::function<StepResult(RunContext& ctx, const std::filesystem::path& installer_jar,
                           const records::NeoForgeTarget& target)>
      configure_official_launcher;
  // Install step 6 for prism and multimc.
  std::function<StepResult(RunContext& ctx, const records::NeoForgeTarget& target)>
      configure_instance_launcher;
  // Install step 6 for modrinth.
  std::function<StepResult(RunContext& ctx, const records::NeoForgeTarget& target)>
      configure_modrinth_launcher;
  // Adds or updates the server's entry in the folder's servers.dat; true on every success.
  std::function<RunResult<bool>(const std::filesystem::path& game_dir)> update_servers_dat;
  // The Java executable for a configured path, empty when none is found.
  std::function<std::string(std::string_view configured)> detect_java;
};

}  // namespace zr::run
