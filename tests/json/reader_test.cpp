/*
 * Checks how parsed JSON values become typed C++ values, and the exact error text when one does
 * not fit. Each test parses a short text into a Value, hands it to a reader and compares the
 * result or the whole message, so rewording a message breaks tests here. The readers do not
 * convert between JSON types: a quoted number is no integer and 0 is no boolean.
 */
#include "installer/json/reader.h"

#include <gtest/gtest.h>

#include <array>

namespace zr::json {
namespace {

// Returns a bare Value, so it can be nested in a reader call. Each text passed in is well-formed
// JSON, which leaves the reader as the source of the expected error.
Value parse(std::string_view text) { return Value::parse(text); }

// One table for every integer reader: text in, value or error out.
TEST(JsonReader, IntegerWidthsAndFloatsNeverIntegers) {
  struct Case {
    std::string_view json;
    std::string u8, u32, u64, i32;  // "=N" for a value, else the error text
  };
  // Rows sit on both sides of the width limits, such as 255 and 256 for u8, or 2147483648 as one
  // past the i32 maximum. Out of range is an invalid value; the wrong kind is an invalid type.
  // 5120.0 is refused although it is whole, and 5e3 is reported as 5000.0 because the message
  // prints the parsed number, not the source text.
  const Case cases[] = {
      {"0", "=0", "=0", "=0", "=0"},
      {"255", "=255", "=255", "=255", "=255"},
      {"256", "invalid value: integer `256`, expected u8", "=256", "=256", "=256"},
      {"-1", "invalid value: integer `-1`, expected u8", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u64", "=-1"},
      {"4294967295", "invalid value: integer `4294967295`, expected u8", "=4294967295", "=4294967295",
       "invalid value: integer `4294967295`, expected i32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u8",
       "invalid value: integer `4294967296`, expected u32", "=4294967296",
       "invalid value: integer `4294967296`, expected i32"},
      {"2147483648", "invalid value: integer `2147483648`, expected u8", "=2147483648", "=2147483648",
       "invalid value: integer `2147483648`, expected i32"},
      {"-2147483648", "invalid value: integer `-2147483648`, expected u8",
       "invalid value: integer `-2147483648`, expected u32",
       "invalid value: integer `-2147483648`, expected u64", "=-2147483648"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u8",
       "invalid value: integer `18446744073709551615`, expected u32", "=18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected i32"},
      {"5120.0", "invalid type: floating point `5120.0`, expected u8",
       "invalid type: floating point `5120.0`, expected u32",
       "invalid type: floating point `5120.0`, expected u64",
       "invalid type: floating point `5120.0`, expected i32"},
      {"5e3", "invalid type: floating point `5000.0`, expected u8",
       "invalid type: floating point `5000.0`, expected u32",
       "invalid type: floating point `5000.0`, expected u64",
       "invalid type: floating point `5000.0`, expected i32"},
      {"\"5\"", "invalid type: string \"5\", expected u8", "invalid type: string \"5\", expected u32",
       "invalid type: string \"5\", expected u64", "invalid type: string \"5\", expected i32"},
      {"null", "invalid type: null, expected u8", "invalid type: null, expected u32",
       "invalid type: null, expected u64", "invalid type: null, expected i32"},
  };
  // Generic, so one lambda serves all four result types. Unary plus promotes a u8 to int, so 255
  // is shown as digits.
  auto show = [](const auto& r) -> std::string {
    if (r.ok()) return "=" + std::to_string(+r.value());
    return r.error();
  };
  for (const Case& c : cases) {
    const Value v = parse(c.json);
    EXPECT_EQ(show(read_u8(v)), c.u8) << c.json;
    EXPECT_EQ(show(read_u32(v)), c.u32) << c.json;
    EXPECT_EQ(show(read_u64(v)), c.u64) << c.json;
    EXPECT_EQ(show(read_i32(v)), c.i32) << c.json;
  }
}

TEST(JsonReader, TextBoolAndOptionalsKeepTheirJsonTypes) {
  EXPECT_EQ(read_string(parse(R"("  a b ")")).value(), "  a b ");
  EXPECT_EQ(read_string(parse("null")).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_string(parse("3")).error(), "invalid type: integer `3`, expected a string");
  EXPECT_TRUE(read_bool(parse("true")).value());
  EXPECT_EQ(read_bool(parse("0")).error(), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(read_bool(parse(R"("true")")).error(), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(read_bool(parse("null")).error(), "invalid type: null, expected a boolean");
  EXPECT_EQ(read_bool(parse("[]")).error(), "invalid type: sequence, expected a boolean");
  EXPECT_EQ(read_bool(parse("{}")).error(), "invalid type: map, expected a boolean");

  // Null succeeds with an empty optional, but another wrong type such as 1.5 is still an error.
  EXPECT_FALSE(read_optional_u64(parse("null")).value().has_value());
  EXPECT_EQ(read_optional_u64(parse("17")).value(), 17u);
  EXPECT_EQ(read_optional_u64(parse("1.5")).error(), "invalid type: floating point `1.5`, expected u64");
  EXPECT_FALSE(read_optional_string(parse("null")).value().has_value());
  // An empty string counts as present; an empty optional would not equal "".
  EXPECT_EQ(read_optional_string(parse(R"("")")).value(), "");
}

TEST(JsonReader, ListsAreArraysOfTheElementType) {
  // Order, duplicates and empty strings are all kept.
  EXPECT_EQ(read_string_list(parse(R"(["a","","a"])")).value(), (std::vector<std::string>{"a", "", "a"}));
  EXPECT_TRUE(read_string_list(parse("[]")).value().empty());
  // One bad element fails the whole list, and the message describes that element, not the list.
  EXPECT_EQ(read_string_list(parse(R"(["a",1])")).error(), "invalid type: integer `1`, expected a string");
  // A lone string is not wrapped into a one-element list, nor does null stand for an empty one.
  EXPECT_EQ(read_string_list(parse(R"("a")")).error(), "invalid type: string \"a\", expected a sequence");
  EXPECT_EQ(read_string_list(parse("null")).error(), "invalid type: null, expected a sequence");
  EXPECT_EQ(read_u8_list(parse("[3,3,1]")).value(), (std::vector<std::uint8_t>{3, 3, 1}));
}

TEST(JsonReader, WordListsAndQuotedValuesInErrors) {
  constexpr std::array<std::string_view, 2> kTwo = {"install", "uninstall"};
  constexpr std::array<std::string_view, 3> kThree = {"a", "b", "c"};
  // Two words are joined with "or"; three switch to the "one of" form.
  EXPECT_EQ(unknown_variant("Install", kTwo), "unknown variant `Install`, expected `install` or `uninstall`");
  EXPECT_EQ(unknown_variant("x", kThree), "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(invalid_type(parse(R"("a\"b\\")"), "u8"), R"(invalid type: string "a\"b\\", expected u8)");
}

}  // namespace
}  // namespace zr::json
