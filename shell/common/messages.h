#pragma once
// The shells' own texts, shown to the page as the reason of a failed call.
#include <string>
#include <string_view>

namespace zr::shell::msg {

inline std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
inline std::string not_supported(std::string_view command) {
  return std::string(command) + " is not supported by this shell";
}
inline std::string bad_argument(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`";
}
inline constexpr std::string_view kMalformedMessage = "malformed command message";

}  // namespace zr::shell::msg
