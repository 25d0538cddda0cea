#pragma once
// Smoothed transfer rate and time-to-completion over the last six byte reports
// of the current step.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace zr::run {

enum class EtaConfidence { warming, low, medium, high };

// "Warming", "Low", "Medium", "High".
std::string_view eta_confidence_text(EtaConfidence confidence);
// The lower-case word events carry: "warming", "low", "medium", "high".
std::string_view eta_confidence_word(EtaConfidence confidence);

struct SpeedSample {
  std::uint64_t bytes_done = 0;
  std::chrono::nanoseconds elapsed{0};
};

struct SpeedTracker {
  std::deque<SpeedSample> samples;  // oldest first, at most six
  void clear() { samples.clear(); }
};

struct SpeedEstimate {
  std::optional<std::uint64_t> bytes_per_second;
  std::optional<std::uint64_t> eta_seconds;
  EtaConfidence confidence = EtaConfidence::warming;
};

// Adds one report (elapsed since the run started) and answers the estimate.
SpeedEstimate update_speed_tracker(SpeedTracker& tracker, std::chrono::nanoseconds elapsed,
                                   std::uint64_t bytes_completed, std::uint64_t bytes_total);

// Rounds half away from zero, at least 1, saturating at the u64 maximum.
std::uint64_t round_positive_to_u64(double value);
// ceil(value), at least 1, saturating at the u64 maximum.
std::uint64_t ceil_positive_to_u64(double value);

}  // namespace zr::run
