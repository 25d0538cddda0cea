/*
 * Checks a reader that pulls values straight from JSON text and reports errors with a line and
 * column. A reader keeps its position between calls, so each case builds a fresh one, and the
 * tests that look past a value first skip it and then peek or check for the end. Syntax errors and
 * type mismatches share one error channel and differ only in their text.
 */
#include "installer/json/text_reader.h"

#include <gtest/gtest.h>

namespace zr::json {
namespace {

// Reads just the first value and does not check what follows it. The "=" prefix keeps a decoded
// string from passing as an error message.
std::string read_text(std::string_view json) {
  TextReader reader(json);
  auto r = reader.read_string();
  return r.ok() ? "=" + r.value() : r.error();
}

TEST(JsonTextReader, Strings) {
  struct Case {
    std::string_view json;
    std::string result;
  };
  const Case cases[] = {
      {R"("plain")", "=plain"},
      {R"(  "lead")", "=lead"},
      {R"("\"\\\/\b\f\n\r\t")", "=\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u4E16")", "=é世"},
      {R"("\ud83c\udfae")", "=🎮"},
      {"\"Grüße\"", "=Grüße"},
      {R"("\ud83c")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\udfae")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},      // overlong
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},  // encoded surrogate
      {"\"\xe4\xb8\"", "invalid unicode code point at line 1 column 2"},      // cut sequence
      {R"("open)", "EOF while parsing a string at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.json), c.result) << c.json;
}

TEST(JsonTextReader, UnsignedNumbersAreDigitsOnly) {
  struct Case {
    std::string_view json;
    std::string result;
  };
  // A well-formed value of the wrong kind is reported at column 1, where it starts; a malformed
  // number is reported where scanning stopped, as in 01 at its second digit. One past the u64
  // maximum turns into a floating point number, hence a type error, and -0 is refused although it
  // equals zero.
  const Case cases[] = {
      {"0", "=0"},
      {"18446744073709551615", "=18446744073709551615"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 1"},
      {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 1"},
      {"-0", "invalid value: integer `-0`, expected u64 at line 1 column 1"},
      {"1.5", "invalid type: floating point `1.5`, expected u64 at line 1 column 1"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64 at line 1 column 1"},
      {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 1"},
      {"\"10\"", "invalid type: string \"10\", expected u64 at line 1 column 1"},
      {"null", "invalid type: null, expected u64 at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e999", "number out of range at line 1 column 5"},
  };
  for (const Case& c : cases) {
    TextReader reader(c.json);
    auto r = reader.read_u64();
    EXPECT_EQ(r.ok() ? "=" + std::to_string(r.value()) : r.error(), c.result) << c.json;
  }
}

TEST(JsonTextReader, SkipsAnyValueAndStopsJustAfterIt) {
  const std::string_view values[] = {
      R"({"a":[1,-2.5e3,true,false,null,{"b":"\u00e9"}],"c":{}})", R"([])", R"("x")", "0", "null", "[[[]]]",
  };
  for (std::string_view v : values) {
    // The added tail shows where skipping ended: the space must be passed over and the comma left
    // unread, even after a bare 0, which has no closing character.
    const std::string text = std::string(v) + " ,";
    TextReader reader(text);
    ASSERT_TRUE(reader.skip_value().ok()) << v;
    EXPECT_EQ(reader.peek(), ',') << v;
  }
  // The column names the offending character, as with the 2 in [1 2] at column 4, or the last one
  // read when input runs out. So tru is an early end, but nul1 is a wrong letter.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul1", "expected ident at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
  };
  for (const auto& [text, error] : bad) {
    TextReader reader(text);
    auto s = reader.skip_value();
    ASSERT_FALSE(s.ok()) << text;
    EXPECT_EQ(s.error(), error) << text;
  }
}

TEST(JsonTextReader, DeepNestingIsRefusedNotRecursedInto) {
  // The brackets balance, so depth alone can make this text fail.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  TextReader reader(deep);
  auto s = reader.skip_value();
  ASSERT_FALSE(s.ok());
  // Searching backwards from position 0 makes this a prefix test, leaving the reported position
  // open.
  EXPECT_EQ(s.error().rfind("recursion limit exceeded", 0), 0u) << s.error();

  const std::string fine = std::string(100, '[') + std::string(100, ']');
  TextReader ok_reader(fine);
  EXPECT_TRUE(ok_reader.skip_value().ok());
}

TEST(JsonTextReader, TrailingContent) {
  TextReader reader("{} \n\t\r ");
  ASSERT_TRUE(reader.skip_value().ok());
  EXPECT_TRUE(reader.expect_end().ok());

  TextReader trailing("{}\n x");
  ASSERT_TRUE(trailing.skip_value().ok());
  EXPECT_EQ(trailing.expect_end().error(), "trailing characters at line 2 column 2");
}

}  // namespace
}  // namespace zr::json
