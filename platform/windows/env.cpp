#include "platform/env.h"

#include <string>

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// The wide value: the process environment is UTF-16 on Windows, whatever the code page.
std::optional<std::wstring> wide_var(std::string_view name) {
  const std::wstring key = win::widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  while (got >= size) {  // grew between the two calls
    size = got + 1;
    value.assign(size, L'\0');
    got = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  }
  value.resize(got);
  return value;
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
  auto value = wide_var(name);
  if (!value) return std::nullopt;
  return win::narrow(*value);
}

std::optional<std::string> env_var_utf8(std::string_view name) {
  auto value = wide_var(name);
  if (!value) return std::nullopt;
  return win::narrow_strict(*value);
}

}  // namespace zr::platform
