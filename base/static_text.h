#pragma once
// Texts put together at compile time from pieces declared elsewhere, so a
// message that quotes a list of names (or one name) stays a constant while the
// names keep their one owner.
#include <array>
#include <cstddef>
#include <string_view>

namespace zr::base {

// The characters of a text joined at compile time, with a closing NUL.
template <std::size_t N>
struct StaticText {
  std::array<char, N + 1> chars{};
  [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), N}; }
};

// `before`, the names separated by `separator`, then `after`: the pieces of one text.
template <std::size_t K>
constexpr std::array<std::string_view, (2 * K) + 1> listed(std::string_view before,
                                                           const std::array<std::string_view, K>& names,
                                                           std::string_view separator,
                                                           std::string_view after) {
  static_assert(K > 0);
  std::array<std::string_view, (2 * K) + 1> pieces{};
  std::size_t at = 0;
  pieces[at++] = before;
  for (std::size_t i = 0; i < K; ++i) {
    if (i > 0) pieces[at++] = separator;
    pieces[at++] = names[i];
  }
  pieces[at] = after;
  return pieces;
}

template <std::size_t K>
constexpr std::size_t joined_size(const std::array<std::string_view, K>& pieces) {
  std::size_t size = 0;
  for (auto piece : pieces) size += piece.size();
  return size;
}

// The pieces of `Pieces` (a constexpr std::array of string_view) one after another.
template <const auto& Pieces>
inline constexpr auto kJoined = [] {
  StaticText<joined_size(Pieces)> text;
  std::size_t at = 0;
  for (auto piece : Pieces) {
    for (char c : piece) text.chars[at++] = c;
  }
  return text;
}();

}  // namespace zr::base
