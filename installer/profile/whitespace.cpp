/*
 * Splits text into words at Unicode white space and rejoins them with single blanks, first passing
 * it through lossy_utf8 so that a broken byte sequence cannot derail the decoding.
 */
#include "installer/profile/whitespace.h"

#include "base/text.h"
#include "base/unicode.h"

namespace zr::profile {

std::vector<std::string> collect_words(std::string_view text) {
  std::string valid = base::lossy_utf8(text);
  std::vector<std::string> words;
  std::string current;
  std::size_t i = 0;
  while (i < valid.size()) {
    // Valid after lossy_utf8: every sequence decodes.
    const base::Utf8Char c = base::decode_utf8(valid, i);
    if (base::is_white_space(c.code_point)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so this clear() guarantees that the next
      // word starts empty.
      current.clear();
    } else {
      current.append(valid, i, c.length);
    }
    i += c.length;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  // No word is ever empty, so an empty `out` marks the first one: "  A   B " becomes "A B".
  for (const auto& word : collect_words(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace zr::profile
