#pragma once
// Fitting window `main` to the monitor it opens on: a monitor smaller than
// the window (or its minimum) would otherwise leave part of it off-screen,
// out of reach of the player's mouse.
#include <optional>

namespace zr::shell {

// The part of a monitor that windows may use, in logical pixels.
struct WorkArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowFit {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // Where to put the window: the centre of the work area when the size had
  // to shrink to fit; none when the window keeps its place.
  std::optional<int> x;
  std::optional<int> y;
};

// The size and minimum held to the work area; an empty work area changes nothing.
WindowFit fit_window(int width, int height, int min_width, int min_height, const WorkArea& area);

}  // namespace zr::shell
