/*
 * Checks the arithmetic behind the first window size: a share of the monitor after scaling, held
 * between limits, with a fixed size when no monitor can be read, and an upper cut for extents.
 */
#include "app/window_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zr::app {
namespace {

TEST(DefaultWindowSize, FromMonitor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    unsigned w, h;
    double scale;
    WindowSize expected;
  };
  // The results fit 88 percent of the scaled width and 90 percent of the scaled height, rounded,
  // then held to 1180-2200 and 900-1500. For 3840x2160 at 1.5 that is 2560x1440, giving 2252.8 and
  // 1296, so the width is cut to 2200. A NaN scale counts as 1.
  const Case cases[] = {
      {1920, 1080, 1.0, {1690, 972}},   {3840, 2160, 1.5, {2200, 1296}}, {1366, 768, 1.0, {1202, 900}},
      {1280, 720, 2.0, {1180, 900}},    {2560, 1440, 0.5, {2200, 1296}},  // scale below 1 counts as 1
      {1920, 1080, nan, {1690, 972}},   {5000, 3000, 1.0, {2200, 1500}}, {2000, 1250, 1.0, {1760, 1125}},
      {2560, 1600, 1.25, {1802, 1152}},  // 1802.24 and 1152 after scaling
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.scale));
    Result<std::optional<host::MonitorInfo>> monitor =
        std::optional<host::MonitorInfo>(host::MonitorInfo{c.w, c.h, c.scale});
    EXPECT_EQ(default_window_size(monitor), c.expected);
  }
}

TEST(DefaultWindowSize, WithoutMonitorOrOnFailure) {
  Result<std::optional<host::MonitorInfo>> none = std::optional<host::MonitorInfo>();
  // A failed query and a missing monitor must end in the same fallback.
  Result<std::optional<host::MonitorInfo>> failed = fail("no display");
  EXPECT_EQ(default_window_size(none), (WindowSize{1520, 1120}));
  EXPECT_EQ(default_window_size(failed), (WindowSize{1520, 1120}));
}

TEST(ClampWindowExtent, KeepsFiniteSizesAndCutsHugeOnes) {
  EXPECT_EQ(clamp_window_extent(1000), 1000);
  EXPECT_EQ(clamp_window_extent(std::numeric_limits<double>::infinity()), kMaxWindowExtent);
  EXPECT_EQ(clamp_window_extent(1e300), kMaxWindowExtent);
}

}  // namespace
}  // namespace zr::app
