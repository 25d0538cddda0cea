#include "installer/profile/whitespace.h"

#include <cstdint>

#include "base/text.h"

namespace zr::profile {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i)
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

}  // namespace

std::vector<std::string> collect_words(std::string_view text) {
  std::string valid = base::lossy_utf8(text);
  std::vector<std::string> words;
  std::string current;
  std::size_t i = 0;
  while (i < valid.size()) {
    std::size_t start = i;
    char32_t c = next_code_point(valid, i);
    if (is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(valid, start, i - start);
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  for (const auto& word : collect_words(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace zr::profile
