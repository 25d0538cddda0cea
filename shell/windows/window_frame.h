#pragma once
// The geometry of the undecorated window in physical pixels: where its resize
// borders are, how large it may become at least, and the part of it the web
// view covers. Pure functions of the client size and the window's scale, so
// they hold at any DPI (100 % is scale 1.0, 150 % is 1.5).
namespace zr::shell::windows {

// Width of the resize border inside the window's edge, in logical pixels.
inline constexpr int kResizeBorder = 5;
// How far along an edge a corner reaches, in logical pixels.
inline constexpr int kResizeCorner = 16;

// A logical length at a scale, rounded to whole physical pixels.
int to_physical(double logical, double scale);

enum class FrameHit { client, left, right, top, bottom, top_left, top_right, bottom_left, bottom_right };

// What the point (x, y) of a client area of width x height is: a resize
// border, a corner or the client. A maximised window has no borders.
FrameHit hit_test(int x, int y, int width, int height, double scale, bool maximized);

struct Bounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The part of the client area the web view covers: all of it when maximised,
// else all but the resize border (the web view takes the pointer wherever it
// is, so the border must stay the window's own).
Bounds web_view_bounds(int width, int height, double scale, bool maximized);

}  // namespace zr::shell::windows
