#pragma once
// The state of one install or uninstall run, passed by reference to every step
// of the engine, the download, the extraction and the launcher configuration.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "installer/host/cancel_token.h"
#include "installer/records/enums.h"
#include "installer/records/installer_settings.h"
#include "installer/run/performance_profile.h"
#include "installer/run/run_error.h"
#include "installer/run/speed_tracker.h"
#include "platform/clock.h"

namespace zr::host {
class Host;
}

namespace zr::run {

struct StepServices;

struct RunContext {
  RunContext(host::Host& host_in, records::InstallAction action_in, records::InstallerSettings settings_in,
             host::CancelToken token);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The game folder (the settings' minecraft_dir).
  std::filesystem::path game_dir() const;
  bool is_skipped(std::uint8_t step) const { return skip_steps.count(step) != 0; }
  // The seam the steps call: `services`, which whoever runs a step sets first.
  const StepServices& step_services() const;

  // Written once when the run is prepared, then only by the run's own thread.
  records::InstallerSettings settings;
  records::InstallAction action;
  bool force_reinstall = false;
  std::set<std::uint8_t> skip_steps;
  host::Host* host;
  host::CancelToken cancel_token;
  const StepServices* services = nullptr;  // the seam of the install steps
  std::string online_version;
  // Set before step 1: the game folder does not hold what the modpack snapshot
  // was taken from (vanilla mode, an unfinished run, an uninstall), so that
  // snapshot may be the only copy of the player's modpack-mode files.
  bool modpack_snapshot_only_copy = false;
  std::optional<std::filesystem::path> archive_path;
  std::optional<std::filesystem::path> extracted_dir;
  std::optional<std::filesystem::path> work_dir;
  std::filesystem::path log_path;
  // The resume record: seven keys, kept sorted (nlohmann's object is ordered).
  nlohmann::json resume;
  std::optional<std::filesystem::path> performance_path;
  platform::MonoTime run_started;
  std::uint8_t total_steps = 9;
  std::uint8_t current_step = 0;

  // Each behind its own lock; never two held at once.
  std::mutex performance_mutex;
  PerformanceProfile performance;
  std::mutex step_started_mutex;
  platform::MonoTime step_started;
  std::mutex step_bytes_mutex;
  std::uint64_t step_bytes = 0;
  std::mutex speed_mutex;
  SpeedTracker speed;
  std::mutex overall_mutex;
  std::uint8_t last_overall_percent = 0;
};

// The resume record as a fresh run holds it (`timestamp` given).
nlohmann::json initial_resume_record(const std::string& timestamp);

}  // namespace zr::run
