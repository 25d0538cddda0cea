#include "installer/run/speed_tracker.h"

#include <cmath>
#include <limits>
#include <vector>

namespace zr::run {

namespace {

constexpr std::size_t kWindow = 6;
constexpr double kAlpha = 0.55;

std::uint64_t saturate(double value) {
  // 2^64 as a double; anything at or above it does not fit.
  constexpr double kLimit = 18446744073709551616.0;
  if (!(value < kLimit)) return std::numeric_limits<std::uint64_t>::max();
  if (value < 1.0) return 1;
  return static_cast<std::uint64_t>(value);
}

double seconds(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

}  // namespace

std::string_view eta_confidence_text(EtaConfidence confidence) {
  switch (confidence) {
    case EtaConfidence::warming:
      return "Warming";
    case EtaConfidence::low:
      return "Low";
    case EtaConfidence::medium:
      return "Medium";
    case EtaConfidence::high:
      return "High";
  }
  return "Warming";
}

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

SpeedEstimate update_speed_tracker(SpeedTracker& tracker, std::chrono::nanoseconds elapsed,
                                   std::uint64_t bytes_completed, std::uint64_t bytes_total) {
  const std::uint64_t c = bytes_completed < bytes_total ? bytes_completed : bytes_total;
  auto& window = tracker.samples;
  // Same instant, clock going back or a count going down: start a new window.
  if (!window.empty() && (elapsed <= window.back().elapsed || c < window.back().bytes_done)) {
    window.clear();
  }
  window.push_back({c, elapsed});
  while (window.size() > kWindow) window.pop_front();

  SpeedEstimate none;
  if (window.size() < 2 || bytes_completed >= bytes_total) return none;
  const auto& newest = window.back();
  if (newest.bytes_done == window[window.size() - 2].bytes_done) return none;
  if (newest.elapsed - window.front().elapsed < std::chrono::seconds(1)) return none;

  std::vector<double> rates;
  for (std::size_t i = 1; i < window.size(); ++i) {
    const double dt = seconds(window[i].elapsed - window[i - 1].elapsed);
    if (dt > 0 && window[i].bytes_done > window[i - 1].bytes_done) {
      rates.push_back(static_cast<double>(window[i].bytes_done - window[i - 1].bytes_done) / dt);
    }
  }
  if (rates.empty()) return none;

  double r = rates.front();
  for (std::size_t i = 1; i < rates.size(); ++i) r = (1.0 - kAlpha) * r + kAlpha * rates[i];
  if (!std::isfinite(r) || !(r > 0)) return none;

  const double n = static_cast<double>(rates.size());
  double mean = 0;
  for (double x : rates) mean += x;
  mean /= n;
  double var = 0;
  for (double x : rates) var += (x - mean) * (x - mean);
  const double spread = std::sqrt(var / n);
  const double v = mean > 0 ? spread / mean : std::numeric_limits<double>::infinity();

  EtaConfidence confidence = EtaConfidence::low;
  if (rates.size() == 1) {
    confidence = EtaConfidence::low;
  } else if (rates.size() >= 4 && v <= 0.10) {
    confidence = EtaConfidence::high;
  } else if (v <= 0.25) {
    confidence = EtaConfidence::medium;
  }

  SpeedEstimate out;
  out.bytes_per_second = round_positive_to_u64(r);
  out.eta_seconds = ceil_positive_to_u64(static_cast<double>(bytes_total - c) / r);
  out.confidence = confidence;
  return out;
}

}  // namespace zr::run
