#pragma once
// Environment variables read by name. The system reads the Windows names
// (APPDATA, LOCALAPPDATA, USERPROFILE, PATH, ...) on every platform, so tests
// and users can point them at folders; see user_dirs.h for the fallbacks.
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

// The raw value of a variable, or none when it is unset. An empty value is a value.
std::optional<std::string> env_var(std::string_view name);

// The value when it is set and is valid UTF-8 (the "valid Unicode" rule), else none.
std::optional<std::string> env_var_utf8(std::string_view name);

}  // namespace zr::platform
