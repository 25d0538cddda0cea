/*
 * Reads strings and string lists out of a parsed settings tree and builds the arrays that go back
 * into it. The readers test a value's kind before taking it, so a wrong kind gives a fallback or
 * an empty list instead of an exception.
 */
#include "installer/settings/settings_json.h"

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace zr::settings {

std::string settings_json_string(const nlohmann::json& object, std::string_view key,
                                 std::string_view fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

std::vector<std::string> settings_json_string_list(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    if (base::is_blank(text)) return {};
    return {base::trim_copy(text)};
  }
  // Unlike a lone string, array elements are neither trimmed nor dropped when blank.
  if (it->is_array()) return json_string_array(*it);
  return {};
}

std::vector<std::string> json_string_array(const nlohmann::json& array) {
  std::vector<std::string> items;
  if (!array.is_array()) return items;
  for (const auto& element : array) {
    if (element.is_string()) items.push_back(element.get<std::string>());
  }
  return items;
}

nlohmann::json json_array_of_strings(const std::vector<std::string>& items) {
  // A default-constructed value would be null, so an empty list would not be written as [].
  nlohmann::json array = nlohmann::json::array();
  for (const auto& item : items) array.push_back(item);
  return array;
}

}  // namespace zr::settings
