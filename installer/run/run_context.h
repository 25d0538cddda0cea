#pragma once
// The state of one install or uninstall run, passed by reference to every step
// of the engine, the download, the extraction and the launcher configuration:
// the run's fixed inputs, its progress reporter, and what the steps learn as
// they go.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "installer/host/cancel_token.h"
#include "installer/records/enums.h"
#include "installer/records/installer_settings.h"
#include "installer/run/progress_reporter.h"

namespace zr::host {
class Host;
}

namespace zr::run {

struct StepServices;

// What the run is given before it starts; nothing changes it afterwards.
struct RunInputs {
  records::InstallerSettings settings;
  records::InstallAction action = records::InstallAction::install;
  host::Host* host = nullptr;
  host::CancelToken cancel_token;
  bool force_reinstall = false;
  std::set<std::uint8_t> skip_steps;
  const StepServices* services = nullptr;  // the seam of the install steps
  std::filesystem::path log_path;
  // The step-duration history file; none when the per-user folders are unknown.
  std::optional<std::filesystem::path> performance_path;
};

struct RunContext {
  explicit RunContext(RunInputs inputs_in);
  // A run whose other inputs are left at their defaults.
  RunContext(host::Host& host_in, records::InstallAction action_in, records::InstallerSettings settings_in,
             host::CancelToken token);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The game folder (the settings' minecraft_dir).
  std::filesystem::path game_dir() const;
  bool is_skipped(std::uint8_t step) const { return inputs.skip_steps.count(step) != 0; }
  // The seam the steps call: the inputs' `services`.
  const StepServices& step_services() const;

  const RunInputs inputs;
  const std::uint8_t total_steps;  // 9 for an install, 5 for an uninstall
  // Overall percent, step timer and bytes, speed and history, behind its own locks.
  ProgressReporter progress;

  // Written only by the run's own thread as the steps go.
  std::string online_version;
  // Set before step 1: the game folder does not hold what the modpack snapshot
  // was taken from (vanilla mode, an unfinished run, an uninstall), so that
  // snapshot may be the only copy of the player's modpack-mode files.
  bool modpack_snapshot_only_copy = false;
  std::optional<std::filesystem::path> archive_path;
  std::optional<std::filesystem::path> extracted_dir;
  std::optional<std::filesystem::path> work_dir;
  // The record of what this run installs, once step 5 has written it.
  std::optional<std::filesystem::path> installed_record;
  // The resume record: seven keys, kept sorted (nlohmann's object is ordered).
  nlohmann::json resume;
  std::uint8_t current_step = 0;
};

// The resume record as a fresh run holds it (`timestamp` given).
nlohmann::json initial_resume_record(const std::string& timestamp);

}  // namespace zr::run
