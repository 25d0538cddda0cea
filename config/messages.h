#pragma once
// Texts of the permission check (shown to the page as the reason of a refused call).
#include <string>
#include <string_view>

namespace zr::config::msg {

inline std::string not_allowed(std::string_view command, std::string_view window) {
  return std::string(command) + " not allowed on window \"" + std::string(window) +
         "\": no grant names this command";
}
inline std::string shell_command_not_found(std::string_view command) {
  return std::string(command) + " not found: the shell has no such command";
}
inline std::string foreign_caller(std::string_view command) {
  return std::string(command) +
         " not allowed: commands are accepted only from the application's own page in the top frame";
}

}  // namespace zr::config::msg
