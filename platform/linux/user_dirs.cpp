/*
 * Finds per-user folders from the environment. The data and cache functions try their variables in
 * a fixed order and take the first that qualifies, ending with a folder under home_dir(); they
 * give none only when no variable qualifies and there is no home folder either. temp_dir() has a
 * fixed last resort, so it needs no optional.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/env.h"

namespace zr::platform {
namespace {

// XDG variables count only when set to an absolute path (as the XDG rules say).
std::optional<std::filesystem::path> xdg_dir(const char* name) {
  auto value = env_var(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> windows_dir(const char* name) {
  auto value = env_var_utf8(name);
  if (!value) return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> under_home(const char* relative) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / relative;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env_var("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  // sysconf gives -1 when the system names no limit; 16384 bytes serve then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error for getpwuid_r: it returns 0 and leaves `found` null.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    // Copies the text, because pw_dir points into `buffer`.
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_data_dir() {
  if (auto dir = windows_dir("APPDATA")) return dir;
  // A relative value such as "conf" is passed over, and ~/.config is used.
  if (auto dir = xdg_dir("XDG_CONFIG_HOME")) return dir;
  return under_home(".config");
}

std::optional<std::filesystem::path> local_data_dir() {
  if (auto dir = windows_dir("LOCALAPPDATA")) return dir;
  if (auto dir = xdg_dir("XDG_DATA_HOME")) return dir;
  return under_home(".local/share");
}

std::optional<std::filesystem::path> xdg_data_dir() {
  if (auto dir = xdg_dir("XDG_DATA_HOME")) return dir;
  return under_home(".local/share");
}

std::optional<std::filesystem::path> user_cache_dir() {
  if (auto dir = windows_dir("LOCALAPPDATA")) return dir;
  if (auto dir = xdg_dir("XDG_CACHE_HOME")) return dir;
  return under_home(".cache");
}

std::filesystem::path temp_dir() {
  if (auto tmp = env_var("TMPDIR"); tmp && !tmp->empty()) return std::filesystem::path(*tmp);
  return std::filesystem::path("/tmp");
}

}  // namespace zr::platform
