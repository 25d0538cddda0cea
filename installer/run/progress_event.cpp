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
  w.uint("stepIndex", e.stepIndex);
  w.uint("totalSteps", e.totalSteps);
  w.text("stepName", e.stepName);
  opt_u8(w.key("stepProgress"), e.stepProgress);
  opt_u8(w.key("overallProgress"), e.overallProgress);
  w.text("statusMessage", e.statusMessage);
  w.text("timestamp", e.timestamp);
  if (e.phase) w.text("phase", *e.phase);
  if (e.phaseProgress) w.uint("phaseProgress", *e.phaseProgress);
  if (e.unitsCompleted) w.uint("unitsCompleted", *e.unitsCompleted);
  if (e.unitsTotal) w.uint("unitsTotal", *e.unitsTotal);
  if (e.bytesCompleted) w.uint("bytesCompleted", *e.bytesCompleted);
  if (e.bytesTotal) w.uint("bytesTotal", *e.bytesTotal);
  if (e.bytesPerSecond) w.uint("bytesPerSecond", *e.bytesPerSecond);
  if (e.etaSeconds) w.uint("etaSeconds", *e.etaSeconds);
  if (e.etaConfidence) w.text("etaConfidence", *e.etaConfidence);
  if (e.resumed) w.boolean("resumed", *e.resumed);
  if (e.retryAttempt) w.uint("retryAttempt", *e.retryAttempt);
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
    case 7:
    case 8:
      return "configuring";
    case 9:
      return "cleaning";
    default:
      return "checking";
  }
}

}  // namespace zr::run
