/*
 * Carries a run's state outward: events to the host, lines to the log file and the resume record
 * to the game folder. begin_step and complete_step bracket each step, and both save the record; a
 * failed save goes through log_line, which itself ends in emit_progress. emit_progress is where
 * the percent, speed and time estimates are joined to an event, using the state held by the run's
 * ProgressReporter.
 */
#include "installer/run/reporting.h"

#include <algorithm>
#include <fstream>

#include "base/text.h"
#include "installer/host/host.h"
#include "installer/run/file_write.h"
#include "installer/run/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"

namespace zr::run {

namespace {

// Adds the tracker's (or, failing that, the history's) estimate to the event.
void add_speed(RunContext& ctx, ProgressEvent& event, std::string_view phase, std::uint64_t done,
               std::uint64_t total) {
  // Called even when the history may supply the time, because this call also feeds the speed
  // window and the step's byte count.
  const SpeedEstimate estimate = ctx.progress.track(done, total);
  std::optional<std::uint64_t> history_eta;
  // Keeps total - done from wrapping below zero and, since done is at least 0, rules out a
  // division by a zero total.
  if (done < total) {
    if (const auto whole = ctx.progress.history_seconds(phase, total)) {
      // ceil(E * remaining / total) in whole numbers: the remaining share taken
      // as a double first rounds 25 * (14 / 25) up to 15.
      __extension__ using Wide = unsigned __int128;  // E * remaining needs up to 128 bits
      const Wide scaled = static_cast<Wide>(*whole) * (total - done);
      // With 25 seconds for the whole phase and 11 of 25 bytes done, 25 * 14 = 350, and (350 + 24)
      // / 25 gives 14. The result never exceeds the whole phase's seconds, so it fits 64 bits
      // again; a history of 0 seconds is lifted to 1.
      const Wide seconds = (scaled + total - 1) / total;
      history_eta = static_cast<std::uint64_t>(std::max<Wide>(seconds, 1));
    }
  }
  event.bytes_per_second = estimate.bytes_per_second;
  if (estimate.eta_seconds) {
    event.eta_seconds = estimate.eta_seconds;
    event.eta_confidence = std::string(eta_confidence_word(estimate.confidence));
  } else if (history_eta) {
    event.eta_seconds = history_eta;
    event.eta_confidence = "low";
  } else {
    // Without a time the tracker's confidence is still at its default, so the word here is
    // "warming".
    event.eta_confidence = std::string(eta_confidence_word(estimate.confidence));
  }
}

}  // namespace

void emit_progress(RunContext& ctx, std::string_view kind, std::uint8_t step, std::string_view text,
                   std::optional<std::uint8_t> step_percent, std::optional<std::uint8_t> overall_percent,
                   std::optional<std::uint64_t> bytes_completed, std::optional<std::uint64_t> bytes_total,
                   std::optional<bool> resumed, std::optional<std::uint8_t> retry_attempt) {
  ProgressEvent event;
  event.kind = std::string(kind);
  event.action = ctx.inputs.action;
  event.step_index = step;
  event.total_steps = ctx.total_steps;
  event.step_name = base::lossy_utf8(text);
  event.status_message = event.step_name;
  event.step_progress = step_percent;
  event.phase_progress = step_percent;
  // A "done" event names its own phase whatever the step number; the same word is the key for the
  // history lookup.
  const std::string_view phase = kind == "done" ? std::string_view("done") : phase_word(step);
  event.phase = std::string(phase);
  if (overall_percent) event.overall_progress = ctx.progress.raise_overall(*overall_percent);
  if (bytes_completed && bytes_total) {
    add_speed(ctx, event, phase, *bytes_completed, *bytes_total);
  } else {
    event.eta_confidence = "warming";
  }
  event.units_completed = event.bytes_completed = bytes_completed;
  event.units_total = event.bytes_total = bytes_total;
  event.resumed = resumed;
  event.retry_attempt = retry_attempt;
  event.timestamp = settings::timestamp_now();
  // Checked only after the percent and byte counts are recorded, so a run without a host still
  // collects what finish_step needs.
  if (!ctx.inputs.host) return;
  try {
    ctx.inputs.host->emit(kProgressEventName, progress_event_to_json(event));
  } catch (...) {
    // A closed view or a failing sink never stops the run.
  }
}

// Each step owns an equal share of 100 in whole numbers. Step 3 of 9 spans 22 to 33, so at 50
// percent it gives 22 + 50 * 11 / 100 = 27. A total of 0 counts as 1 to avoid dividing by zero.
std::uint8_t overall_progress(std::uint8_t total, std::uint8_t step, std::uint8_t step_percent) {
  const unsigned t = total == 0 ? 1 : total;
  const unsigned s = step;
  const unsigned p = step_percent;
  const unsigned lo = (s == 0 ? 0 : (s - 1) * 100 / t);
  const unsigned hi = s * 100 / t;
  unsigned result = 0;
  if (s < t) {
    // A step before the last stops one short of the next one's start: step 3 of 9 at 100 percent
    // gives 32, not 33. The test for 0 keeps the unsigned subtraction from wrapping.
    const unsigned cap = hi == 0 ? 0 : hi - 1;
    result = std::min(lo + p * (hi - lo) / 100, cap);
  } else {
    // The last step takes up the rounding remainder: step 9 of 9 starts at 88 and reaches 100. A
    // step past the total may start above 100, where the guarded subtraction adds nothing.
    result = lo + p * (100 > lo ? 100 - lo : 0) / 100;
  }
  // Clamped so the narrowing cast cannot wrap a large value to a small one; raise_overall later
  // caps it at 100.
  return static_cast<std::uint8_t>(std::min(result, 255u));
}

void log_line(RunContext& ctx, std::string_view message) {
  const std::string line = "[" + settings::timestamp_now() + "] " + std::string(message) + "\n";
  std::error_code ec;
  // The error_code form keeps a folder that cannot be created from throwing; the open below then
  // fails and the line still goes out as an event.
  std::filesystem::create_directories(ctx.inputs.log_path.parent_path(), ec);
  if (!ctx.inputs.log_path.empty()) {
    std::ofstream out(ctx.inputs.log_path, std::ios::binary | std::ios::app);
    if (out) out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  const std::uint8_t step = ctx.current_step;
  // The percent is that of the step's start, which raise_overall lifts to the highest already
  // sent: a line logged in step 3 of 9 after 27 was sent carries 27, not 22.
  emit_progress(ctx, "log", step, message, std::nullopt,
                overall_progress(ctx.total_steps, std::max<std::uint8_t>(step, 1), 0));
}

RunError run_failed(std::string_view message) { return RunError::failed(std::string(message)); }

RunError run_error_from_io(const std::error_code& error) {
  return RunError::failed(base::os_error_text(error));
}

RunError run_error_from_io(const std::string& error_text) { return RunError::failed(error_text); }

void begin_step(RunContext& ctx, std::uint8_t step, std::string_view name) {
  // Set before the save, since a failed save logs a warning that reads the current step.
  ctx.current_step = step;
  ctx.progress.start_step();
  ctx.resume["current_step"] = step;
  save_resume_progress(ctx);
  emit_progress(ctx, "step", step, name, 0, overall_progress(ctx.total_steps, step, 0));
}

void complete_step(RunContext& ctx, std::uint8_t step) {
  // Must run before the next begin_step, which resets the timer and byte count read here.
  ctx.progress.finish_step((step >= 2 && step <= 8) ? phase_word(step) : std::string_view("checking"));
  ctx.resume["completed_step"] = step;
  save_resume_progress(ctx);
}

void save_resume_progress(RunContext& ctx) {
  // The replace handler substitutes invalid UTF-8, such as in a stored path, where the default one
  // would throw.
  const std::string text = ctx.resume.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = write_file_in_place(settings::resume_progress_path(ctx.game_dir()), text); !written) {
    log_line(ctx, std::string(msg::kResumeWarning) + written.error());
  }
}

void remove_resume_progress(const std::filesystem::path& game_dir) {
  std::error_code ec;
  // A record that does not exist is not an error, so this may be called more than once.
  std::filesystem::remove(settings::resume_progress_path(game_dir), ec);
}

}  // namespace zr::run
