/*
 * Holds a window's size and minimum to the usable part of a monitor.
 */
#include "shell/common/window_fit.h"

#include <algorithm>

namespace zr::shell {

WindowFit fit_window(int width, int height, int min_width, int min_height, const WorkArea& area) {
  WindowFit fit{width, height, min_width, min_height, std::nullopt, std::nullopt};
  if (area.width <= 0 || area.height <= 0) return fit;
  // The minimum is cut first, because std::clamp needs its lower bound to be no greater than its
  // upper one.
  fit.min_width = std::min(min_width, area.width);
  fit.min_height = std::min(min_height, area.height);
  fit.width = std::clamp(width, fit.min_width, area.width);
  fit.height = std::clamp(height, fit.min_height, area.height);
  if (width > area.width || height > area.height || min_width > area.width || min_height > area.height) {
    // Centred: 900 wide in an area of 1000 starting at x = 50 gives 100.
    fit.x = area.x + (area.width - fit.width) / 2;
    fit.y = area.y + (area.height - fit.height) / 2;
  }
  return fit;
}

}  // namespace zr::shell
