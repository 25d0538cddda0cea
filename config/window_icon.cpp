#include "config/window_icon.h"

#include <array>

namespace zr::config {

namespace {

constexpr int kSize = kWindowIconSize;

constexpr std::size_t kBytes = std::size_t{kSize} * kSize * 4;

// A rounded square in the brand red with a lighter diagonal band, so the
// icon is recognisable in a task bar without shipping an image file.
constexpr std::array<char, kBytes> draw_icon() {
  std::array<char, kBytes> px{};
  constexpr int kRadius = 7;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int cx = x < kRadius ? kRadius - x : (x >= kSize - kRadius ? x - (kSize - kRadius - 1) : 0);
      const int cy = y < kRadius ? kRadius - y : (y >= kSize - kRadius ? y - (kSize - kRadius - 1) : 0);
      const bool inside = cx * cx + cy * cy <= kRadius * kRadius;
      const int band = x + y - (kSize - 1);
      const bool stripe = band > -5 && band < 5;
      char* p = &px[static_cast<std::size_t>(y * kSize + x) * 4];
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
