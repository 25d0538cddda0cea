#include "base/text.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace zr::base {
namespace {

TEST(Trim, UnicodeWhiteSpaceBothEnds) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n x \x0b\x0c", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},              // NBSP, ideographic space
      {"\xE2\x80\x83x\xE2\x80\xAF\xC2\x85", "x"},  // em space, narrow NBSP, NEL
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // zero-width space is not White_Space
      {"", ""},
      {" \xC2\xA0 ", ""},
      {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  EXPECT_TRUE(is_blank("\xE2\x80\xA8 \t"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(ascii_iequals("BeTa", "beta"));
  EXPECT_FALSE(ascii_iequals("beta ", "beta"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É vs é stay different
  EXPECT_EQ(ascii_lower("OffIcial"), "official");
}

TEST(LossyUtf8, ReplacesInvalidSequences) {
  EXPECT_EQ(lossy_utf8("ok\xC3\xA9"), "ok\xC3\xA9");
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(lossy_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
#ifdef _WIN32
  // Windows names are UTF-16: an unpaired surrogate is what cannot be shown.
  EXPECT_EQ(path_text(std::filesystem::path(std::wstring(L"C:\\\xD800t\u00E9"))),
            "C:\\\xEF\xBF\xBDt\xC3\xA9");
#else
  EXPECT_EQ(path_text(std::filesystem::path("/tmp/\xE9t\xC3\xA9")), "/tmp/\xEF\xBF\xBDt\xC3\xA9");
#endif
}

TEST(AppendUtf8, EveryLengthAtItsBounds) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.cp);
    EXPECT_EQ(lossy_utf8(out), out);
  }
}

TEST(PathFromUtf8, RoundTripsThroughPathText) {
  // Latin, Cyrillic, CJK and a letter outside the BMP.
  const std::string name = "Jo\xC3\xABl \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE4\xB8\x96 \xF0\x9F\x98\x80";
  const std::filesystem::path path = path_from_utf8(name);
  EXPECT_EQ(path_text(path), name);
#ifdef _WIN32
  EXPECT_EQ(path.native(), L"Jo\u00EBl \u0418\u0433\u0440\u0430 \u4E16 \U0001F600");
  // Invalid bytes cannot name a Windows file; they become U+FFFD rather than throwing.
  EXPECT_EQ(path_from_utf8("a\xFF").native(), L"a\uFFFD");
#else
  EXPECT_EQ(path.native(), name);
  EXPECT_EQ(path_from_utf8("a\xFF").native(), "a\xFF");  // Linux names are bytes
#endif
  EXPECT_EQ(path_text(path_from_utf8("dir/file.txt").filename()), "file.txt");
}

TEST(OsErrorText, MessageAndNumber) {
  EXPECT_EQ(os_error_text(std::error_code(ENOENT, std::generic_category())),
            "No such file or directory (os error 2)");
}

TEST(ResultType, ValueAndFailure) {
  Result<int> good = 4;
  Result<int> bad = fail("broken: x");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "broken: x");
  Status s = fail("no");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(Status{}.ok());
}

}  // namespace
}  // namespace zr::base
