/*
 * Checks the functions that append JSON text to a caller's string: strings, numbers, literals and
 * a chained writer for one object. Values go in and the exact output text is compared, except for
 * the last group of doubles, which is parsed back instead. Because the functions append, one
 * string can collect several values in a row.
 */
#include "installer/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zr::json {
namespace {

TEST(JsonWriter, StringEscapesOnlyQuoteBackslashAndControls) {
  struct Case {
    std::string_view input;
    std::string_view written;
  };
  // The control-character case states its length, 3, because a string_view made from the bare
  // literal would end at the zero byte. In the cases that are not UTF-8 each bad byte becomes its
  // own U+FFFD: the cut sequence E4 B8 has two bytes and yields two.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"C:\\Users\\Ann\\.minecraft", R"("C:\\Users\\Ann\\.minecraft")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"/slash/", R"("/slash/")"},
      {"Grüße 世界 🎮", "\"Grüße 世界 🎮\""},
      {"", R"("")"},
      // Not UTF-8: a stray byte, an overlong form, a cut sequence.
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xe4\xb8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    write_string(out, c.input);
    EXPECT_EQ(out, c.written) << c.input;
  }
}

TEST(JsonWriter, NumbersAndLiterals) {
  std::string out;
  write_uint(out, 0);
  out += ' ';
  write_uint(out, std::numeric_limits<std::uint64_t>::max());
  out += ' ';
  write_int(out, -2147483648LL);
  out += ' ';
  write_bool(out, true);
  out += ' ';
  write_bool(out, false);
  out += ' ';
  write_null(out);
  EXPECT_EQ(out, "0 18446744073709551615 -2147483648 true false null");
}

TEST(JsonWriter, FloatsShortestRoundTripAndNonFiniteAsNull) {
  struct Case {
    double value;
    std::string_view written;
  };
  const Case cases[] = {
      {1.25, "1.25"},
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.5e300, "1.5e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_double(out, c.value);
    EXPECT_EQ(out, c.written);
  }
  // Whatever the form, it reads back to the same value.
  for (double v : {1.0 / 3.0, 2.0 / 3.0, 1e-7, 123456.789, 5e-324}) {
    // 5e-324 is the smallest positive double, so a slip in its digits or exponent would read back
    // as zero or as another value.
    std::string out;
    write_double(out, v);
    EXPECT_EQ(std::strtod(out.c_str(), nullptr), v) << out;
  }
}

TEST(JsonWriter, ObjectWriterSeparatesMembersAndWritesEmptyOptionalsAsNull) {
  std::string out;
  // A member without a value is still written, as null, and NaN is treated like an empty optional.
  // finish() ends the chain, and without members it still gives a complete object.
  ObjectWriter(out)
      .text("a", "x")
      .opt_text("b", std::nullopt)
      .opt_uint("c", std::optional<std::uint32_t>(7))
      .opt_uint("d", std::optional<std::uint64_t>())
      .opt_number("e", std::numeric_limits<double>::quiet_NaN())
      .text_list("f", {})
      .text_list("g", {"1", ""})
      .finish();
  EXPECT_EQ(out, R"({"a":"x","b":null,"c":7,"d":null,"e":null,"f":[],"g":["1",""]})");

  std::string empty;
  ObjectWriter(empty).finish();
  EXPECT_EQ(empty, "{}");
}

}  // namespace
}  // namespace zr::json
