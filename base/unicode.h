#pragma once
// Unicode primitives: UTF-8 decoding, one sequence at a time with the caller
// choosing what an invalid sequence means to it (replace, refuse, step over),
// and the White_Space property.
#include <cstddef>
#include <string_view>

namespace zr::base {

// One decoded sequence. `length` is 0 when the bytes at the position are not a
// well-formed sequence: a stray continuation byte, a bad lead byte, a missing
// continuation byte, cut short, overlong, an encoded surrogate or past U+10FFFF.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// Decodes the sequence starting at text[pos] (pos < text.size()).
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// The length (1-4) a sequence starting with this byte announces; 0 for a
// continuation byte and for 0xF8-0xFF, which start none.
std::size_t utf8_announced_length(unsigned char lead);

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t cp);

}  // namespace zr::base
