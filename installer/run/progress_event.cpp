/*
 * Turns one progress event into the JSON text handed to the host, and maps step numbers to the
 * phase words events carry. The fields are written straight into one growing string, so their
 * order in the code is their order in the output. Neither function keeps state between calls.
 */
#include "installer/run/progress_event.h"

#include "installer/json/writer.h"

namespace zr::run {

namespace {

void opt_u8(std::string& out, const std::optional<std::uint8_t>& value) {
  if (value) {
    json::write_uint(out, *value);
  } else {
    json::write_null(out);
  }
}

}  // namespace

std::string progress_event_to_json(const ProgressEvent& e) {
  std::string out;
  json::ObjectWriter w(out);
  w.text("kind", e.kind);
  records::install_action_to_json(w.key("action"), e.action);
  w.uint("stepIndex", e.step_index);
  w.uint("totalSteps", e.total_steps);
  w.text("stepName", e.step_name);
  // Unlike the optional keys further down, these two stay in the object without a value, so 0
  // percent (a number) and an unknown percent (null) remain distinct.
  opt_u8(w.key("stepProgress"), e.step_progress);
  opt_u8(w.key("overallProgress"), e.overall_progress);
  w.text("statusMessage", e.status_message);
  w.text("timestamp", e.timestamp);
  if (e.phase) w.text("phase", *e.phase);
  if (e.phase_progress) w.uint("phaseProgress", *e.phase_progress);
  if (e.units_completed) w.uint("unitsCompleted", *e.units_completed);
  if (e.units_total) w.uint("unitsTotal", *e.units_total);
  if (e.bytes_completed) w.uint("bytesCompleted", *e.bytes_completed);
  if (e.bytes_total) w.uint("bytesTotal", *e.bytes_total);
  if (e.bytes_per_second) w.uint("bytesPerSecond", *e.bytes_per_second);
  if (e.eta_seconds) w.uint("etaSeconds", *e.eta_seconds);
  if (e.eta_confidence) w.text("etaConfidence", *e.eta_confidence);
  if (e.resumed) w.boolean("resumed", *e.resumed);
  if (e.retry_attempt) w.uint("retryAttempt", *e.retry_attempt);
  w.finish();
  return out;
}

std::string_view phase_word(std::uint8_t step) {
  switch (step) {
    case 2:
      return "downloading";
    case 3:
      return "extracting";
    case 4:
      return "backing-up";
    case 5:
      return "copying";
    case 6:
      return "configuring-launcher";
    // Both steps share one word; only stepIndex tells them apart.
    case 7:
    case 8:
      return "configuring";
    case 9:
      return "cleaning";
    // Covers 0, 1 and everything from 10 up, so a log event sent before the first step still gets
    // a word.
    default:
      return "checking";
  }
}

}  // namespace zr::run
