/*
 * Checks the UTF-8 decoder at the edges of what the encoding allows, together with the whole-text
 * check, the length announced by a lead byte and the white space property. A decoded length of 0
 * is the sign of an invalid sequence throughout.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace zr::base {
namespace {

TEST(DecodeUtf8, TableOfSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t cp;      // when valid
    std::size_t len;  // 0: invalid
  };
  // Many cases sit in pairs on both sides of a limit: E0 9F BF is overlong while E0 A0 80 is the
  // smallest valid three-byte form. The literal with C3 before an A is split because A is a hex
  // digit and would join the escape.
  const Case cases[] = {
      {"ascii", "A", U'A', 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"smallest two", "\xC2\x80", 0x80, 2},
      {"smallest three", "\xE0\xA0\x80", 0x800, 3},
      {"smallest four", "\xF0\x90\x80\x80", 0x10000, 4},
      {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"first after surrogates", "\xEE\x80\x80", 0xE000, 3},
      {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"overlong two (slash)", "\xC0\xAF", 0, 0},
      {"overlong two (C1)", "\xC1\xBF", 0, 0},
      {"overlong three", "\xE0\x9F\xBF", 0, 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", 0, 0},
      {"first surrogate", "\xED\xA0\x80", 0, 0},
      {"last surrogate", "\xED\xBF\xBF", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"lead F5", "\xF5\x80\x80\x80", 0, 0},
      {"lead F8", "\xF8\x88\x80\x80\x80", 0, 0},
      {"lead FF", "\xFF", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"truncated two", "\xC3", 0, 0},
      {"truncated three", "\xE2\x82", 0, 0},
      {"truncated four", "\xF0\x9F\x98", 0, 0},
      {"ascii where continuation due",
       "\xC3"
       "A",
       0, 0},
      {"lead where continuation due", "\xE2\xE2\x82\xAC", 0, 0},
  };
  for (const auto& c : cases) {
    const Utf8Char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.length, c.len) << c.name;
    // Code point 0 is a real result for the nul case, so only the length can tell valid from
    // invalid.
    if (c.len != 0) {
      EXPECT_EQ(got.code_point, c.cp) << c.name;
    }
    // Holds because a valid case here is exactly one sequence long; a case with text after its
    // sequence would need another check.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.len == c.bytes.size()) << c.name;
  }
}

TEST(DecodeUtf8, DecodesAtAPositionAndWholeTexts) {
  // The bytes lie at 0 for the letter, 1-2 for the second character and 3-5 for the third, so
  // position 2 is a continuation byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(decode_utf8(text, 1).code_point, 0xE9u);
  EXPECT_EQ(decode_utf8(text, 3).length, 3u);
  EXPECT_EQ(decode_utf8(text, 2).length, 0u);  // inside a sequence
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_FALSE(is_valid_utf8(text + "\xE2\x82"));  // cut short at the end
}

// Only the lead byte's pattern is read, so an announced length does not promise a valid sequence:
// F7 announces 4 though no valid text contains it.
TEST(Utf8AnnouncedLength, ByLeadByte) {
  EXPECT_EQ(utf8_announced_length(0x00), 1u);
  EXPECT_EQ(utf8_announced_length(0x7F), 1u);
  EXPECT_EQ(utf8_announced_length(0x80), 0u);
  EXPECT_EQ(utf8_announced_length(0xBF), 0u);
  EXPECT_EQ(utf8_announced_length(0xC0), 2u);  // announced, though never valid
  EXPECT_EQ(utf8_announced_length(0xDF), 2u);
  EXPECT_EQ(utf8_announced_length(0xE0), 3u);
  EXPECT_EQ(utf8_announced_length(0xF7), 4u);
  EXPECT_EQ(utf8_announced_length(0xF8), 0u);
  EXPECT_EQ(utf8_announced_length(0xFF), 0u);
}

TEST(WhiteSpace, ThePropertyAndItsNeighbours) {
  for (char32_t cp : std::initializer_list<char32_t>{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                                                     0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  // Direct neighbours such as 84 and 86 around 85, and characters that look blank, such as the
  // zero-width space 200B, but lack the property.
  for (char32_t cp : std::initializer_list<char32_t>{0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x1FFF,
                                                     0x200B, 0x2060, 0xFEFF, 0x3001})
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

}  // namespace
}  // namespace zr::base
