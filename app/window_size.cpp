/*
 * Derives a window size in logical pixels from the monitor and caps requested extents.
 */
#include "app/window_size.h"

#include <algorithm>
#include <cmath>

namespace zr::app {

WindowSize default_window_size(const Result<std::optional<host::MonitorInfo>>& monitor) {
  if (!monitor.ok()) return {1520, 1120};
  const std::optional<host::MonitorInfo>& found = monitor.value();
  if (!found) return {1520, 1120};
  const host::MonitorInfo& m = *found;
  // NaN is tested first because std::max(NaN, 1.0) would return NaN. A scale below 1 counts as 1.
  double scale = std::isnan(m.scale_factor) ? 1.0 : std::max(m.scale_factor, 1.0);
  // std::round takes halves away from zero.
  double width = std::round(static_cast<double>(m.width) / scale * 0.88);
  double height = std::round(static_cast<double>(m.height) / scale * 0.9);
  // For 3840 x 2160 at scale 2, the logical 1920 x 1080 gives 1690 x 972, inside both ranges.
  return {std::clamp(width, 1180.0, 2200.0), std::clamp(height, 900.0, 1500.0)};
}

double clamp_window_extent(double value) {
  if (std::isnan(value)) return kMaxWindowExtent;
  return std::min(value, kMaxWindowExtent);
}

}  // namespace zr::app
