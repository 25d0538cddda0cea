#include "installer/download/progress_throttle.h"

#include <algorithm>
#include <cmath>

namespace zr::download {

std::uint8_t running_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  double percent = std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  percent = std::clamp(percent, 0.0, 255.0);
  return static_cast<std::uint8_t>(std::min(percent, 99.0));
}

std::optional<std::uint8_t> PercentThrottle::next(std::uint64_t done, std::uint64_t total) {
  auto percent = running_percent(done, total);
  auto now = std::chrono::steady_clock::now();
  auto plus = [this](int n) { return std::min(255, last_ + n); };
  bool due = !emitted_ || (percent >= plus(1) &&
                           (now - last_time_ >= std::chrono::milliseconds(55) || percent >= plus(3)));
  if (!due) return std::nullopt;
  emitted_ = true;
  last_ = percent;
  last_time_ = now;
  return percent;
}

}  // namespace zr::download
