#pragma once
// Transfer rate and time-to-completion of the current step, from the bytes
// moved over the last few seconds. Reports are kept one per tick at most, so
// how often a caller reports (every chunk, every percent, in bursts) does not
// change the answer; the rate is the slope of the byte count over the window,
// read at evenly spaced instants.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace zr::run {

enum class EtaConfidence { warming, low, medium, high };

// The lower-case word events carry: "warming", "low", "medium", "high".
std::string_view eta_confidence_word(EtaConfidence confidence);

// The window the rate is read over, the shortest span that gives one, and the
// spacing of kept reports (and of the instants the window is read at).
inline constexpr std::chrono::nanoseconds kSpeedWindow = std::chrono::seconds(3);
inline constexpr std::chrono::nanoseconds kSpeedMinSpan = std::chrono::seconds(1);
inline constexpr std::chrono::nanoseconds kSpeedTick = std::chrono::milliseconds(50);

struct SpeedSample {
  std::uint64_t bytes_done = 0;
  std::chrono::nanoseconds elapsed{0};
};

struct SpeedTracker {
  // Oldest first; neighbours at least a tick apart except the newest, which is
  // always the latest report. The oldest is at or before the window's start.
  std::deque<SpeedSample> samples;
  void clear() { samples.clear(); }
};

struct SpeedEstimate {
  std::optional<std::uint64_t> bytes_per_second;
  std::optional<std::uint64_t> eta_seconds;
  EtaConfidence confidence = EtaConfidence::warming;
};

// Adds one report (elapsed since the run started) without estimating: for the
// bytes that move between two events.
void add_speed_sample(SpeedTracker& tracker, std::chrono::nanoseconds elapsed, std::uint64_t bytes_completed,
                      std::uint64_t bytes_total);

// The estimate of what the tracker holds. None (`warming`) until the reports
// span a second, when the step's bytes are all done, or when nothing moved
// within the window.
SpeedEstimate speed_estimate(const SpeedTracker& tracker, std::uint64_t bytes_total);

// Adds one report and answers the estimate.
SpeedEstimate update_speed_tracker(SpeedTracker& tracker, std::chrono::nanoseconds elapsed,
                                   std::uint64_t bytes_completed, std::uint64_t bytes_total);

// Rounds half away from zero, at least 1, saturating at the u64 maximum.
std::uint64_t round_positive_to_u64(double value);
// ceil(value), at least 1, saturating at the u64 maximum.
std::uint64_t ceil_positive_to_u64(double value);

}  // namespace zr::run
