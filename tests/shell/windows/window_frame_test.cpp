/*
 * Checks the arithmetic behind a window that draws no frame of its own: which points resize it,
 * where the web view lies and how logical sizes become physical pixels. The functions take sizes,
 * scale and the maximised state as plain values, so no window is created. hit_test and
 * web_view_bounds have to agree on the border, 5 px at 100 % and 8 px at 150 %, or the web view
 * would cover points meant for resizing.
 */
#include "shell/windows/window_frame.h"

#include <gtest/gtest.h>

namespace zr::shell::windows {
namespace {

struct HitCase {
  double scale;
  int x;
  int y;
  FrameHit expected;
};

// A 1600 x 1180 logical window: 1600 x 1180 physical at 100 %, 2400 x 1770 at 150 %.
TEST(WindowFrame, ResizeBordersAndCornersScaleWithTheWindow) {
  // The cases sit in pairs on both sides of a limit. With width 1600 and border 5 the right border
  // starts at 1595, so 1594 is client; at 150 % it starts at 2400 - 8 = 2392. Along the top, x =
  // 15 is still corner and 16 is not; at 150 % the limit is 16 * 1.5 = 24.
  const HitCase cases[] = {
      // 100 %: a border of 5 px, corners reaching 16 px along each edge.
      {1.0, 0, 500, FrameHit::left},
      {1.0, 4, 500, FrameHit::left},
      {1.0, 5, 500, FrameHit::client},
      {1.0, 1599, 500, FrameHit::right},
      {1.0, 1595, 500, FrameHit::right},
      {1.0, 1594, 500, FrameHit::client},
      {1.0, 800, 0, FrameHit::top},
      {1.0, 800, 1179, FrameHit::bottom},
      {1.0, 0, 0, FrameHit::top_left},
      {1.0, 15, 2, FrameHit::top_left},
      {1.0, 16, 2, FrameHit::top},
      {1.0, 2, 15, FrameHit::top_left},
      {1.0, 1599, 0, FrameHit::top_right},
      {1.0, 0, 1179, FrameHit::bottom_left},
      {1.0, 1599, 1179, FrameHit::bottom_right},
      {1.0, 800, 590, FrameHit::client},
      // 150 %: the same logical border is 8 px (7.5 rounded), corners 24 px.
      {1.5, 7, 900, FrameHit::left},
      {1.5, 8, 900, FrameHit::client},
      {1.5, 2392, 900, FrameHit::right},
      {1.5, 2391, 900, FrameHit::client},
      {1.5, 1200, 7, FrameHit::top},
      {1.5, 1200, 1762, FrameHit::bottom},
      {1.5, 23, 3, FrameHit::top_left},
      {1.5, 24, 3, FrameHit::top},
      {1.5, 2399, 1769, FrameHit::bottom_right},
      {1.5, 1200, 885, FrameHit::client},
  };
  for (const auto& c : cases) {
    // Any scale but 1.0 gets the 150 % size, so a case at a third scale needs its own size here.
    const int width = c.scale == 1.0 ? 1600 : 2400;
    const int height = c.scale == 1.0 ? 1180 : 1770;
    EXPECT_EQ(hit_test(c.x, c.y, width, height, c.scale, false), c.expected)
        << "at " << c.x << "," << c.y << " scale " << c.scale;
  }
}

TEST(WindowFrame, MaximisedWindowAndPointsOutsideAreClient) {
  EXPECT_EQ(hit_test(0, 0, 1600, 1180, 1.0, true), FrameHit::client);
  EXPECT_EQ(hit_test(1599, 1179, 2400, 1770, 1.5, true), FrameHit::client);
  EXPECT_EQ(hit_test(-1, 10, 1600, 1180, 1.0, false), FrameHit::client);
  // Rows run from 0 to 1179, so 1180 is the first one below the window.
  EXPECT_EQ(hit_test(10, 1180, 1600, 1180, 1.0, false), FrameHit::client);
}

// The border is taken off both sides: 1600 - 2 * 5 = 1590, and 2400 - 2 * 8 = 2384.
TEST(WindowFrame, WebViewLeavesTheBorderToTheWindowUnlessMaximised) {
  const Bounds at_100 = web_view_bounds(1600, 1180, 1.0, false);
  EXPECT_EQ(at_100.x, 5);
  EXPECT_EQ(at_100.y, 5);
  EXPECT_EQ(at_100.width, 1590);
  EXPECT_EQ(at_100.height, 1170);
  const Bounds at_150 = web_view_bounds(2400, 1770, 1.5, false);
  EXPECT_EQ(at_150.x, 8);
  EXPECT_EQ(at_150.width, 2384);
  const Bounds maximised = web_view_bounds(2400, 1770, 1.5, true);
  EXPECT_EQ(maximised.x, 0);
  EXPECT_EQ(maximised.width, 2400);
  EXPECT_EQ(maximised.height, 1770);
  // A window smaller than its border never gets a negative size.
  EXPECT_EQ(web_view_bounds(6, 6, 1.0, false).width, 0);
}

TEST(WindowFrame, MinimumSizeInPhysicalPixels) {
  EXPECT_EQ(to_physical(1160, 1.0), 1160);
  EXPECT_EQ(to_physical(900, 1.0), 900);
  EXPECT_EQ(to_physical(1160, 1.5), 1740);
  EXPECT_EQ(to_physical(900, 1.5), 1350);
  EXPECT_EQ(to_physical(1160, 2.0), 2320);
  // A scale below 1 (a query that failed) counts as 1.
  EXPECT_EQ(to_physical(900, 0.0), 900);
}

}  // namespace
}  // namespace zr::shell::windows
