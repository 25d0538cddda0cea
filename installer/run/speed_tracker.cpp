#include "installer/run/speed_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zr::run {

namespace {

// The confidence compares the rates of consecutive slices of the window.
constexpr std::chrono::nanoseconds kSlice = std::chrono::milliseconds(500);

std::uint64_t saturate(double value) {
  // 2^64 as a double; anything at or above it does not fit.
  constexpr double kLimit = 18446744073709551616.0;
  if (!(value < kLimit)) return std::numeric_limits<std::uint64_t>::max();
  if (value < 1.0) return 1;
  return static_cast<std::uint64_t>(value);
}

double seconds(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

// The byte count at `at` (within the samples' span), read on the straight line
// between the reports around it, relative to the oldest report's count.
double bytes_at(const std::deque<SpeedSample>& samples, std::chrono::nanoseconds at) {
  const auto base = samples.front().bytes_done;
  auto later =
      std::upper_bound(samples.begin(), samples.end(), at,
                       [](std::chrono::nanoseconds t, const SpeedSample& s) { return t < s.elapsed; });
  if (later == samples.begin()) return 0;
  if (later == samples.end()) return static_cast<double>(samples.back().bytes_done - base);
  const auto& before = *std::prev(later);
  const double b0 = static_cast<double>(before.bytes_done - base);
  const double b1 = static_cast<double>(later->bytes_done - base);
  const double share = seconds(at - before.elapsed) / seconds(later->elapsed - before.elapsed);
  return b0 + (b1 - b0) * share;
}

// Slices of the window (no more than the intervals between reports, so two
// reports never pass for a steady record) and how far their rates spread.
EtaConfidence confidence_of(const std::deque<SpeedSample>& samples, std::chrono::nanoseconds span) {
  const auto newest = samples.back().elapsed;
  const auto slices = std::min(static_cast<std::size_t>(span / kSlice), samples.size() - 1);
  if (slices == 0) return EtaConfidence::low;
  double sum = 0;
  double squares = 0;
  for (std::size_t j = 0; j < slices; ++j) {
    const auto end = newest - kSlice * static_cast<long>(j);
    const double rate = (bytes_at(samples, end) - bytes_at(samples, end - kSlice)) / seconds(kSlice);
    sum += rate;
    squares += rate * rate;
  }
  const double n = static_cast<double>(slices);
  const double mean = sum / n;
  const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
  const double v = mean > 0 ? spread / mean : std::numeric_limits<double>::infinity();
  if (slices == 1) return EtaConfidence::low;
  if (slices >= 4 && v <= 0.10) return EtaConfidence::high;
  if (v <= 0.25) return EtaConfidence::medium;
  return EtaConfidence::low;
}

}  // namespace

std::string_view eta_confidence_word(EtaConfidence confidence) {
  switch (confidence) {
    case EtaConfidence::warming:
      return "warming";
    case EtaConfidence::low:
      return "low";
    case EtaConfidence::medium:
      return "medium";
    case EtaConfidence::high:
      return "high";
  }
  return "warming";
}

std::uint64_t round_positive_to_u64(double value) { return saturate(std::round(value)); }

std::uint64_t ceil_positive_to_u64(double value) { return saturate(std::ceil(value)); }

void add_speed_sample(SpeedTracker& tracker, std::chrono::nanoseconds elapsed, std::uint64_t bytes_completed,
                      std::uint64_t bytes_total) {
  const std::uint64_t c = std::min(bytes_completed, bytes_total);
  auto& samples = tracker.samples;
  // A clock going back or a count going down (a restarted transfer): start afresh.
  if (!samples.empty() && (elapsed < samples.back().elapsed || c < samples.back().bytes_done))
    samples.clear();
  const SpeedSample sample{c, elapsed};
  // A report at the same moment as the newest, or one while the newest is
  // within a tick of the one before it, takes the newest's place.
  const bool same_moment = !samples.empty() && elapsed == samples.back().elapsed;
  const bool within_tick =
      samples.size() >= 2 && samples.back().elapsed - samples[samples.size() - 2].elapsed < kSpeedTick;
  if (same_moment || within_tick) {
    samples.back() = sample;
  } else {
    samples.push_back(sample);
  }
  // Keep one report at or before the window's start, none older.
  while (samples.size() >= 2 && samples[1].elapsed <= elapsed - kSpeedWindow) samples.pop_front();
}

SpeedEstimate speed_estimate(const SpeedTracker& tracker, std::uint64_t bytes_total) {
  const auto& samples = tracker.samples;
  SpeedEstimate none;
  if (samples.size() < 2) return none;
  const auto& newest = samples.back();
  if (newest.bytes_done >= bytes_total) return none;
  const auto span = std::min(kSpeedWindow, newest.elapsed - samples.front().elapsed);
  if (span < kSpeedMinSpan) return none;
  const auto start = newest.elapsed - span;
  if (bytes_at(samples, start) >= bytes_at(samples, newest.elapsed)) return none;  // nothing moved

  // Least-squares slope of the count read at evenly spaced instants up to the
  // newest report: bursts and uneven reports weigh by the time they cover.
  const auto steps = static_cast<std::size_t>(span / kSpeedTick);
  const double mid = seconds(kSpeedTick) * static_cast<double>(steps) / 2;
  double sum_xy = 0;
  double sum_xx = 0;
  for (std::size_t i = 0; i <= steps; ++i) {
    const auto at = newest.elapsed - kSpeedTick * static_cast<long>(steps - i);
    const double x = seconds(kSpeedTick) * static_cast<double>(i) - mid;
    sum_xy += x * bytes_at(samples, at);
    sum_xx += x * x;
  }
  const double r = sum_xx > 0 ? sum_xy / sum_xx : 0;
  if (!std::isfinite(r) || !(r > 0)) return none;

  SpeedEstimate out;
  out.bytes_per_second = round_positive_to_u64(r);
  // From the rate as sent, so the two fields agree (and an exact rate gives an exact time).
  out.eta_seconds = ceil_positive_to_u64(static_cast<double>(bytes_total - newest.bytes_done) /
                                         static_cast<double>(*out.bytes_per_second));
  out.confidence = confidence_of(samples, span);
  return out;
}

SpeedEstimate update_speed_tracker(SpeedTracker& tracker, std::chrono::nanoseconds elapsed,
                                   std::uint64_t bytes_completed, std::uint64_t bytes_total) {
  add_speed_sample(tracker, elapsed, bytes_completed, bytes_total);
  return speed_estimate(tracker, bytes_total);
}

}  // namespace zr::run
