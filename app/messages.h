#pragma once
// Texts of the application core that the interface and the tests match on.
#include <string>
#include <string_view>

namespace zr::app::msg {

inline constexpr std::string_view kPathEmpty = "Path is empty.";
inline constexpr std::string_view kPathMissing = "Path does not exist.";
inline constexpr std::string_view kOperationRunning = "Another operation is currently running.";

// An asynchronous command whose work ended by an exception.
inline std::string ended_abnormally(std::string_view command, std::string_view what) {
  return "The " + std::string(command) + " task ended abnormally: " + std::string(what);
}

}  // namespace zr::app::msg
