#pragma once
// The run core's texts that the interface and other code match on. Never reword them.
#include <string_view>

namespace zr::run::msg {

inline constexpr std::string_view kResumeWarning = "Warning: could not save resume progress: ";

}  // namespace zr::run::msg
