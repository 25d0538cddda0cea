#pragma once
// The window's default icon: 32 x 32 RGBA, drawn from constants at compile time.
#include <string_view>

namespace zr::config {

inline constexpr int kWindowIconSize = 32;

// 4,096 bytes, rows top to bottom, non-premultiplied RGBA.
std::string_view default_window_icon_rgba();

}  // namespace zr::config
