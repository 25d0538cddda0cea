#pragma once
// The payload of every "installer://progress" event and its exact JSON form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "installer/records/enums.h"

namespace zr::run {

inline constexpr std::string_view kProgressEventName = "installer://progress";

struct ProgressEvent {
  std::string kind;  // "step", "progress", "log", "done"
  records::InstallAction action = records::InstallAction::install;
  std::uint8_t step_index = 0;
  std::uint8_t total_steps = 0;
  std::string step_name;
  std::optional<std::uint8_t> step_progress;     // written as null when absent
  std::optional<std::uint8_t> overall_progress;  // written as null when absent
  std::string status_message;
  std::string timestamp;
  // Left out of the JSON when absent.
  std::optional<std::string> phase;
  std::optional<std::uint8_t> phase_progress;
  std::optional<std::uint64_t> units_completed;
  std::optional<std::uint64_t> units_total;
  std::optional<std::uint64_t> bytes_completed;
  std::optional<std::uint64_t> bytes_total;
  std::optional<std::uint64_t> bytes_per_second;
  std::optional<std::uint64_t> eta_seconds;
  std::optional<std::string> eta_confidence;
  std::optional<bool> resumed;
  std::optional<std::uint8_t> retry_attempt;
};

// One compact object, keys in field order.
std::string progress_event_to_json(const ProgressEvent& event);

// The phase word of a step number ("downloading" for 2, ... "checking" otherwise).
std::string_view phase_word(std::uint8_t step);

}  // namespace zr::run
