/*
 * Remembers what later events of a run need from earlier ones. start_step clears the per-step
 * state, track and note_bytes feed it, and finish_step turns the elapsed time and byte count into
 * a history sample that history_seconds draws on. Loading the history belongs before the first
 * finished step, because set_history replaces everything held, including samples already recorded.
 */
#include "installer/run/progress_reporter.h"

#include <algorithm>
#include <utility>

namespace zr::run {

// The step timer starts with the run, so a finish_step with no start_step before it measures from
// the run's start.
ProgressReporter::ProgressReporter(platform::MonoTime run_started,
                                   std::optional<std::filesystem::path> history_path)
    : run_started_(run_started), history_path_(std::move(history_path)), step_started_(run_started) {}

std::chrono::nanoseconds ProgressReporter::since_run_started() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().monotonic_now() -
                                                              run_started_);
}

std::uint8_t ProgressReporter::raise_overall(std::uint8_t given) {
  std::lock_guard lock(overall_mutex_);
  // With 40 sent before, 25 answers 40 and 130 answers 100.
  last_overall_percent_ = std::max(std::min<std::uint8_t>(given, 100), last_overall_percent_);
  return last_overall_percent_;
}

void ProgressReporter::start_step() {
  {
    std::lock_guard lock(step_started_mutex_);
    step_started_ = platform::clock().monotonic_now();
  }
  {
    std::lock_guard lock(step_bytes_mutex_);
    step_bytes_ = 0;
  }
  std::lock_guard lock(speed_mutex_);
  speed_.clear();
}

SpeedEstimate ProgressReporter::track(std::uint64_t bytes_completed, std::uint64_t bytes_total) {
  {
    std::lock_guard lock(step_bytes_mutex_);
    // A later event with a smaller total does not shrink the size the step is recorded under.
    step_bytes_ = std::max(step_bytes_, bytes_total);
  }
  // The clock is read with the lock held, so samples arrive in time order; one with an earlier
  // time would make the tracker drop its whole window.
  std::lock_guard lock(speed_mutex_);
  return update_speed_tracker(speed_, since_run_started(), bytes_completed, bytes_total);
}

void ProgressReporter::note_bytes(std::uint64_t bytes_completed, std::uint64_t bytes_total) {
  std::lock_guard lock(speed_mutex_);
  add_speed_sample(speed_, since_run_started(), bytes_completed, bytes_total);
}

std::optional<std::uint64_t> ProgressReporter::history_seconds(std::string_view phase,
                                                               std::uint64_t bytes_total) const {
  std::lock_guard lock(history_mutex_);
  return estimate_phase_seconds(history_, phase, bytes_total);
}

void ProgressReporter::finish_step(std::string_view phase) {
  const std::uint64_t bytes = step_bytes();
  // A step that reported no bytes has no size to relate its duration to, so it leaves the history
  // and its file untouched.
  if (bytes == 0) return;
  platform::MonoTime started;
  {
    std::lock_guard lock(step_started_mutex_);
    started = step_started_;
  }
  const auto took =
      std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().monotonic_now() - started);
  std::lock_guard lock(history_mutex_);
  record_phase_sample(history_, phase, bytes, took);
  // Held while saving so two completions never interleave their writes.
  if (history_path_) save_performance_profile(history_, *history_path_).ok();
}

void ProgressReporter::load_history() {
  if (!history_path_) return;
  // The file is read before set_history takes the lock, so readers of the history do not wait on
  // the disk.
  set_history(load_performance_profile(*history_path_));
}

PerformanceProfile ProgressReporter::history() const {
  std::lock_guard lock(history_mutex_);
  return history_;
}

std::uint64_t ProgressReporter::step_bytes() const {
  std::lock_guard lock(step_bytes_mutex_);
  return step_bytes_;
}

void ProgressReporter::set_history(PerformanceProfile history) {
  std::lock_guard lock(history_mutex_);
  history_ = std::move(history);
}

}  // namespace zr::run
