/*
 * Converts parsed JSON values into typed C++ values and words the errors for those that do not
 * fit. The readers check the stored kind before taking a value and convert nothing between kinds,
 * so a number in quotes is refused. A wrong kind gives an "invalid type" text and a number out of
 * range an "invalid value" text, both built on describe(), which names what was found. The
 * optional readers accept null and pass everything else to the plain ones.
 */
#include "installer/json/reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "installer/json/writer.h"

namespace zr::json {

std::string float_text(double value) {
  // NaN and infinity are handled first, because the check for a missing point below would turn
  // "inf" into "inf.0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, at
  // most 24 characters, so the buffer suffices.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  // Keeps a float distinguishable from an integer in error texts: 1.0 is written as "1" and
  // becomes "1.0", while "1e+30" stays as it is.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

namespace {

// Reads any integer and checks it against [lo, hi]; floats are never integers.
template <class T>
Result<T> read_integer(const Value& value, std::string_view expected) {
  // This test must come first, since is_number_integer() is also true for unsigned values, and one
  // above the int64 maximum would not survive the signed read below. For a u8, 255 passes and 300
  // gives "invalid value: integer `300`, expected u8".
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return fail(invalid_value(value, expected));
    }
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    // Signed targets compare both ends as int64. For unsigned targets the sign is tested before
    // the cast, because -1 cast to uint64 becomes 18446744073709551615 and would pass the upper
    // limit of a u64.
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          v <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return static_cast<T>(v);
      }
    } else if (v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max()) {
      return static_cast<T>(v);
    }
    return fail(invalid_value(value, expected));
  }
  // Floats end up here even when whole, so 1.0 for a u8 gives "invalid type: floating point `1.0`,
  // expected u8".
  return fail(invalid_type(value, expected));
}

}  // namespace

std::string describe(const Value& found) {
  switch (found.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned:
      return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case Value::value_t::number_integer:
      return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case Value::value_t::number_float:
      return "floating point `" + float_text(found.get<double>()) + "`";
    case Value::value_t::string: {
      std::string text = "string ";
      // Appends the string through the JSON writer; get_ref reads it in place without a copy.
      write_string(text, found.get_ref<const std::string&>());
      return text;
    }
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    case Value::value_t::binary:
      return "byte array";
    case Value::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  std::string text = "invalid type: ";
  text += unexpected;
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_type(const Value& found, std::string_view expected) {
  return invalid_type_text(describe(found), expected);
}

std::string invalid_value_text(std::string_view unexpected, std::string_view expected) {
  std::string text = "invalid value: ";
  text += unexpected;
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_value(const Value& found, std::string_view expected) {
  return invalid_value_text(describe(found), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// The wording depends on the count: none gives "no variants", one gives `a`, two give `a` or `b`,
// and three give "one of `a`, `b`, `c`".
std::string expected_words(std::span<const std::string_view> words) {
  std::string text;
  if (words.empty()) return "no variants";
  if (words.size() == 2) return "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  if (words.size() > 2) text = "one of ";
  bool first = true;
  for (std::string_view word : words) {
    if (!first) text += ", ";
    first = false;
    text += '`';
    text += word;
    text += '`';
  }
  return text;
}

std::string unknown_variant(std::string_view word, std::span<const std::string_view> words) {
  return "unknown variant `" + std::string(word) + "`, expected " + expected_words(words);
}

Result<std::string> read_string(const Value& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool> read_bool(const Value& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint8_t> read_u8(const Value& value) { return read_integer<std::uint8_t>(value, "u8"); }
Result<std::uint32_t> read_u32(const Value& value) { return read_integer<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> read_u64(const Value& value) { return read_integer<std::uint64_t>(value, "u64"); }
Result<std::int32_t> read_i32(const Value& value) { return read_integer<std::int32_t>(value, "i32"); }

// Null is a success holding an empty optional, distinct from an empty string, which comes back as
// a present value.
Result<std::optional<std::string>> read_optional_string(const Value& value) {
  if (value.is_null()) return std::optional<std::string>{};
  auto text = read_string(value);
  // The failure is moved out of one Result type so that it can be returned as another, with its
  // text unchanged.
  if (!text.ok()) return std::move(text).take_failure();
  return std::optional<std::string>(std::move(text).value());
}

// Null succeeds with no number, so a caller can tell it from 0; negative numbers and floats fail
// as in read_u64.
Result<std::optional<std::uint64_t>> read_optional_u64(const Value& value) {
  if (value.is_null()) return std::optional<std::uint64_t>{};
  auto number = read_u64(value);
  if (!number.ok()) return std::move(number).take_failure();
  return std::optional<std::uint64_t>(number.value());
}

Result<std::vector<std::string>> read_string_list(const Value& value) {
  return read_list<std::string>(value, [](const Value& v) { return read_string(v); });
}

// Each element goes through the u8 range check, so 256 is refused instead of wrapping to 0.
Result<std::vector<std::uint8_t>> read_u8_list(const Value& value) {
  return read_list<std::uint8_t>(value, [](const Value& v) { return read_u8(v); });
}

}  // namespace zr::json
