#pragma once
// Small readers and writers of settings.json values, on a parsed JSON tree.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zr::settings {

// The key's string value; a missing key and every non-string value give `fallback`.
std::string settings_json_string(const nlohmann::json& object, std::string_view key,
                                 std::string_view fallback);

// A non-blank string gives a one-element list of it trimmed, a blank string an
// empty list, an array its string elements; anything else an empty list.
std::vector<std::string> settings_json_string_list(const nlohmann::json& object, std::string_view key);

// The string elements of an array in order (empty strings included), others skipped.
std::vector<std::string> json_string_array(const nlohmann::json& array);

// One JSON string per element, in order.
nlohmann::json json_array_of_strings(const std::vector<std::string>& items);

}  // namespace zr::settings
