#include "shell/common/window_fit.h"

#include <gtest/gtest.h>

namespace zr::shell {
namespace {

struct Case {
  const char* name;
  int width, height, min_width, min_height;
  WorkArea area;
  WindowFit expected;
};

TEST(WindowFit, SizeAndMinimumStayOnTheWorkArea) {
  const Case cases[] = {
      // 1366 x 768: the 900 px minimum would put 132 px off-screen.
      {"small screen", 1202, 900, 1160, 900, {0, 0, 1366, 768}, {1202, 768, 1160, 768, 82, 0}},
      {"fits", 1690, 972, 1160, 900, {0, 0, 1920, 1080}, {1690, 972, 1160, 900, std::nullopt, std::nullopt}},
      {"exactly the work area",
       1366,
       768,
       1160,
       768,
       {0, 0, 1366, 768},
       {1366, 768, 1160, 768, std::nullopt, std::nullopt}},
      {"a panel at the top", 1600, 1180, 1160, 900, {0, 27, 1920, 1053}, {1600, 1053, 1160, 900, 160, 27}},
      {"second monitor", 1600, 1180, 1160, 900, {1920, 0, 1280, 720}, {1280, 720, 1160, 720, 1920, 0}},
      {"narrower than the minimum", 1200, 700, 1160, 900, {0, 0, 1024, 768}, {1024, 768, 1024, 768, 0, 0}},
      {"asked below the minimum",
       800,
       600,
       1160,
       900,
       {0, 0, 1920, 1080},
       {1160, 900, 1160, 900, std::nullopt, std::nullopt}},
      {"no work area known",
       1600,
       1180,
       1160,
       900,
       {0, 0, 0, 0},
       {1600, 1180, 1160, 900, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowFit fit = fit_window(c.width, c.height, c.min_width, c.min_height, c.area);
    EXPECT_EQ(fit.width, c.expected.width);
    EXPECT_EQ(fit.height, c.expected.height);
    EXPECT_EQ(fit.min_width, c.expected.min_width);
    EXPECT_EQ(fit.min_height, c.expected.min_height);
    EXPECT_EQ(fit.x, c.expected.x);
    EXPECT_EQ(fit.y, c.expected.y);
  }
}

}  // namespace
}  // namespace zr::shell
