#pragma once
// Strict readers of typed values from a parsed JSON tree. A value must have the
// field's JSON type and fit its width; a number written with a fraction or an
// exponent is never an integer; null only where the field is optional.
// The error texts follow the common serde wording, e.g.
//   invalid type: string "5", expected u32
//   invalid value: integer `-1`, expected u32
//   missing field `minecraftDir`
//   invalid length 1, expected struct InstallRequest with 4 elements
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zr::json {

using Value = nlohmann::json;

// How a found value is named in an error: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Value& found);
// A double as errors show it: shortest form, always with a point or exponent.
std::string float_text(double value);

std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_type_text(std::string_view unexpected, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string invalid_value_text(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words);
// "`a` or `b`" / "one of `a`, `b`, `c`".
std::string expected_words(std::span<const std::string_view> words);

Result<std::string> read_string(const Value& value);
Result<bool> read_bool(const Value& value);
Result<std::uint8_t> read_u8(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);
Result<std::int32_t> read_i32(const Value& value);

// null gives none; anything else is read as the plain type.
Result<std::optional<std::string>> read_optional_string(const Value& value);
Result<std::optional<std::uint64_t>> read_optional_u64(const Value& value);

// A JSON array whose every element is read by `read_element`; the first failure ends it.
template <class T, class F>
Result<std::vector<T>> read_list(const Value& value, F&& read_element) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<T> list;
  list.reserve(value.size());
  for (const Value& element : value) {
    auto item = read_element(element);
    if (!item.ok()) return std::move(item).take_failure();
    list.push_back(std::move(item).value());
  }
  return list;
}

Result<std::vector<std::string>> read_string_list(const Value& value);
Result<std::vector<std::uint8_t>> read_u8_list(const Value& value);

}  // namespace zr::json
