/*
 * Turns a client size and a scale into pixel geometry, keeping no state between calls. The hit
 * test and the web view's bounds scale the same border constant, so the strip the view leaves free
 * is the strip that resizes.
 */
#include "shell/windows/window_frame.h"

#include <algorithm>
#include <cmath>

namespace zr::shell::windows {

// Scales below 1.0 count as 1.0. A border of 5 at scale 1.5 is 7.5 and rounds to 8.
int to_physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * std::max(scale, 1.0)));
}

FrameHit hit_test(int x, int y, int width, int height, double scale, bool maximized) {
  if (maximized || x < 0 || y < 0 || x >= width || y >= height) return FrameHit::client;
  const int border = to_physical(kResizeBorder, scale);
  const int corner = to_physical(kResizeCorner, scale);
  const bool left = x < border;
  const bool right = x >= width - border;
  const bool top = y < border;
  const bool bottom = y >= height - border;
  // Near a corner, the border of one edge resizes both.
  const bool near_left = x < corner;
  const bool near_right = x >= width - corner;
  const bool near_top = y < corner;
  const bool near_bottom = y >= height - corner;
  // Corners are tested before edges, since a point in a corner also lies on an edge.
  if ((top && near_left) || (left && near_top)) return FrameHit::top_left;
  if ((top && near_right) || (right && near_top)) return FrameHit::top_right;
  if ((bottom && near_left) || (left && near_bottom)) return FrameHit::bottom_left;
  if ((bottom && near_right) || (right && near_bottom)) return FrameHit::bottom_right;
  if (left) return FrameHit::left;
  if (right) return FrameHit::right;
  if (top) return FrameHit::top;
  if (bottom) return FrameHit::bottom;
  return FrameHit::client;
}

Bounds web_view_bounds(int width, int height, double scale, bool maximized) {
  if (maximized) return {0, 0, std::max(width, 0), std::max(height, 0)};
  // Clamped at zero for windows narrower than both borders.
  const int border = to_physical(kResizeBorder, scale);
  return {border, border, std::max(width - 2 * border, 0), std::max(height - 2 * border, 0)};
}

}  // namespace zr::shell::windows
