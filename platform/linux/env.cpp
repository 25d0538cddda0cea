#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "base/text.h"

namespace zr::platform {

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_var_utf8(std::string_view name) {
  auto value = env_var(name);
  // lossy_utf8 changes exactly the texts that are not valid UTF-8.
  if (value && base::lossy_utf8(*value) != *value) return std::nullopt;
  return value;
}

}  // namespace zr::platform
