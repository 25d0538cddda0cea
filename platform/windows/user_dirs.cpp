#include "platform/user_dirs.h"

#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <shlobj.h>

#include <string>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// A variable counts when it is set, not empty and valid Unicode, so tests and
// users can point each folder elsewhere, as on Linux.
std::optional<std::filesystem::path> from_env(const char* name) {
  auto value = env_var_utf8(name);
  if (!value || value->empty()) return std::nullopt;
  return base::path_from_utf8(*value);
}

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && raw != nullptr && raw[0] != L'\0') out = std::filesystem::path(std::wstring(raw));
  CoTaskMemFree(raw);
  return out;
}

std::optional<std::filesystem::path> absolute_xdg(const char* name) {
  auto dir = from_env(name);
  if (!dir || !dir->is_absolute()) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = from_env("HOME")) return home;
  if (auto profile = from_env("USERPROFILE")) return profile;
  return known_folder(FOLDERID_Profile);
}

std::optional<std::filesystem::path> roaming_data_dir() {
  if (auto dir = from_env("APPDATA")) return dir;
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_data_dir() {
  if (auto dir = from_env("LOCALAPPDATA")) return dir;
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> xdg_data_dir() {
  // Linux programs keep nothing here; the variable still wins when a test sets it.
  if (auto dir = absolute_xdg("XDG_DATA_HOME")) return dir;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> user_cache_dir() { return local_data_dir(); }

std::filesystem::path temp_dir() {
  if (auto tmp = from_env("TMPDIR")) return *tmp;
  // GetTempPath2W (Windows 11, recent Windows 10) gives SYSTEM processes a
  // private folder; older systems only have GetTempPathW.
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const TempPathFn kTempPath = [] {
    TempPathFn fn = nullptr;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
      fn = reinterpret_cast<TempPathFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
    }
    return fn != nullptr ? fn : &GetTempPathW;
  }();
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = kTempPath(MAX_PATH + 2, buffer);
  if (n > 0 && n <= MAX_PATH + 1) {
    std::wstring dir(buffer, n);
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    return std::filesystem::path(dir);
  }
  if (auto local = local_data_dir()) return *local / "Temp";
  return std::filesystem::path(L"C:\\Windows\\Temp");
}

}  // namespace zr::platform
