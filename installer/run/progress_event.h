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
  std::uint8_t stepIndex = 0;
  std::uint8_t totalSteps = 0;
  std::string stepName;
  std::optional<std::uint8_t> stepProgress;     // written as null when absent
  std::optional<std::uint8_t> overallProgress;  // written as null when absent
  std::string statusMessage;
  std::string timestamp;
  // Left out of the JSON when absent.
  std::optional<std::string> phase;
  std::optional<std::uint8_t> phaseProgress;
  std::optional<std::uint64_t> unitsCompleted;
  std::optional<std::uint64_t> unitsTotal;
  std::optional<std::uint64_t> bytesCompleted;
  std::optional<std::uint64_t> bytesTotal;
  std::optional<std::uint64_t> bytesPerSecond;
  std::optional<std::uint64_t> etaSeconds;
  std::optional<std::string> etaConfidence;
  std::optional<bool> resumed;
  std::optional<std::uint8_t> retryAttempt;
};

// One compact object, keys in field order.
std::string progress_event_to_json(const ProgressEvent& event);

// The phase word of a step number ("downloading" for 2, ... "checking" otherwise).
std::string_view phase_word(std::uint8_t step);

}  // namespace zr::run
