#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 calls, and Windows error texts.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "platform/windows/windows_api.h"

namespace zr::platform::win {

inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Strict: none when the text holds an unpaired surrogate.
inline std::optional<std::string> narrow_strict(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                      n, nullptr, nullptr);
  return out;
}

// Lossy: unpaired surrogates become U+FFFD.
inline std::string narrow(std::wstring_view text) {
  return base::path_text(std::filesystem::path(std::wstring(text)));
}

// The \\?\ form of a path, so names longer than MAX_PATH reach the system:
// absolute, '\' only, no "." or "..", UNC paths as \\?\UNC\server\share.
inline std::wstring long_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) return given;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return given;
  std::wstring text = full.lexically_normal().make_preferred().native();
  if (text.size() < 3) return given;
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  if (text[1] != L':') return given;
  return L"\\\\?\\" + text;
}

inline std::string last_error_text(DWORD code = GetLastError()) {
  return base::os_error_text(std::error_code(static_cast<int>(code), std::system_category()));
}

// Closes a handle on scope exit.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE value) : h(value) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  void reset(HANDLE value = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h);
    h = value;
  }
  HANDLE release() {
    HANDLE out = h;
    h = INVALID_HANDLE_VALUE;
    return out;
  }
};

}  // namespace zr::platform::win
