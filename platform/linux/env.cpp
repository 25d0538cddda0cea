/*
 * Reads variables with getenv and copies each value out, so a later change to the environment
 * cannot alter an answer already given.
 */
#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "base/unicode.h"

namespace zr::platform {

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_var_utf8(std::string_view name) {
  auto value = env_var(name);
  if (value && !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace zr::platform
