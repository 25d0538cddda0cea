#pragma once
// nlohmann's parser as an independent judge of what our strict readers accept.
// JSON allows numbers beyond the range of a double; nlohmann refuses those
// (error 406), so such a text proves nothing either way.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

inline std::optional<nlohmann::json> parse_independently(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::out_of_range& error) {
    if (error.id == 406) return std::nullopt;
    std::abort();
  } catch (const nlohmann::json::exception&) {
    std::abort();  // our reader accepted a text that is not JSON
  }
}
