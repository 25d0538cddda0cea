#pragma once
// The initial size of window `main`, from the monitor it is on.
#include <optional>

#include "base/result.h"
#include "installer/host/host.h"

namespace zr::app {

struct WindowSize {
  double width = 0;
  double height = 0;

  bool operator==(const WindowSize&) const = default;
};

// 88 % of the monitor's logical width clamped to 1180-2200 and 90 % of its
// logical height clamped to 900-1500; 1520 x 1120 when the monitor query
// fails or there is no monitor.
WindowSize default_window_size(const Result<std::optional<host::MonitorInfo>>& monitor);

// The largest extent handed to the window system: a larger (or infinite)
// request from the command line is cut to this before it reaches the window.
inline constexpr double kMaxWindowExtent = 32767.0;
double clamp_window_extent(double value);

}  // namespace zr::app
