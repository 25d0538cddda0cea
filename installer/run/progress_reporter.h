#pragma once
// The progress and speed state of one run: the highest overall percent sent,
// the current step's timer and byte count, the speed tracker and the
// step-duration history. Each part has its own lock, held only inside one call,
// so no call ever holds two of them (except the history's while it is saved).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "installer/run/performance_profile.h"
#include "installer/run/speed_tracker.h"
#include "platform/clock.h"

namespace zr::run {

class ProgressReporter {
 public:
  // `history_path`: the history file the run loads and saves, when it has one.
  ProgressReporter(platform::MonoTime run_started, std::optional<std::filesystem::path> history_path);
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // min(given, 100), raised to the highest percent sent before in the run; that becomes the highest.
  std::uint8_t raise_overall(std::uint8_t given);

  // A step begins: its timer starts now, its byte count is 0, the speed tracker is empty.
  void start_step();

  // The byte counts of an event: the step's byte count becomes at least
  // `bytes_total`, and the report goes to the tracker, whose estimate is answered.
  SpeedEstimate track(std::uint64_t bytes_completed, std::uint64_t bytes_total);
  // A byte count no event carries, for the tracker only.
  void note_bytes(std::uint64_t bytes_completed, std::uint64_t bytes_total);

  // The history's seconds for the whole phase at this size.
  std::optional<std::uint64_t> history_seconds(std::string_view phase, std::uint64_t bytes_total) const;
  // When the step moved bytes: records its duration under `phase` and its
  // largest byte total, then saves the history (a failure is ignored).
  void finish_step(std::string_view phase);

  // Reads the history file; a run without one keeps an empty history.
  void load_history();
  // Copies, for whoever inspects the state (tests, the run's summary).
  PerformanceProfile history() const;
  std::uint64_t step_bytes() const;
  // Puts `history` in place of the one held (tests seed it so).
  void set_history(PerformanceProfile history);

 private:
  std::chrono::nanoseconds since_run_started() const;

  const platform::MonoTime run_started_;
  const std::optional<std::filesystem::path> history_path_;
  std::mutex overall_mutex_;
  std::uint8_t last_overall_percent_ = 0;
  mutable std::mutex step_started_mutex_;
  platform::MonoTime step_started_;
  mutable std::mutex step_bytes_mutex_;
  std::uint64_t step_bytes_ = 0;
  std::mutex speed_mutex_;
  SpeedTracker speed_;
  mutable std::mutex history_mutex_;
  PerformanceProfile history_;
};

}  // namespace zr::run
