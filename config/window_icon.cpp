#include "config/window_icon.h"

#include <array>

namespace zr::config {

namespace {

constexpr int kSize = window_icon_size;

// A rounded square in the brand red with a lighter diagonal band, so the
// icon is recognisable in a task bar without shipping an image file.
constexpr std::array<char, kSize * kSize * 4> draw_icon() {
  std::array<char, kSize * kSize * 4> px{};
  constexpr int radius = 7;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int cx = x < radius ? radius - x : (x >= kSize - radius ? x - (kSize - radius - 1) : 0);
      const int cy = y < radius ? radius - y : (y >= kSize - radius ? y - (kSize - radius - 1) : 0);
      const bool inside = cx * cx + cy * cy <= radius * radius;
      const int band = x + y - (kSize - 1);
      const bool stripe = band > -5 && band < 5;
      char* p = &px[static_cast<std::size_t>((y * kSize + x) * 4)];
      p[0] = static_cast<char>(stripe ? 0xf3 : 0xc0);
      p[1] = static_cast<char>(stripe ? 0x8b : 0x29);
      p[2] = static_cast<char>(stripe ? 0x2a : 0x2f);
      p[3] = static_cast<char>(inside ? 0xff : 0x00);
    }
  }
  return px;
}

constexpr auto kIcon = draw_icon();

}  // namespace

std::string_view default_window_icon_rgba() { return {kIcon.data(), kIcon.size()}; }

}  // namespace zr::config
