#pragma once
// Byte and file counts that stop at the largest value instead of wrapping.
#include <cstdint>
#include <limits>

namespace zr::base {

constexpr std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return b > kMax - a ? kMax : a + b;
}

}  // namespace zr::base
