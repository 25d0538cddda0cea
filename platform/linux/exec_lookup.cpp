/*
 * Tries the folders of a PATH-style list in turn, and the first candidate that stat reports as a
 * regular file with an execute bit ends the search. find_executable only supplies PATH;
 * find_executable_in does the work and reads PATHEXT afresh on each lookup by bare name.
 */
#include "platform/exec_lookup.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/env.h"

namespace zr::platform {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // With <= a trailing separator still yields its empty last part: "a:" gives "a" and "". The
  // parts are views into `text`, which must outlive them.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // One execute bit of the three is enough, even if it does not apply to this user.
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::optional<std::filesystem::path> find_executable_in(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path direct{std::string(name)};
    if (is_executable_file(direct)) return direct;
    return std::nullopt;
  }
  std::vector<std::string> extensions;
  if (auto pathext = env_var("PATHEXT")) {
    for (auto ext : split(*pathext, ';')) {
      if (!ext.empty()) extensions.emplace_back(ext);
    }
  }
  for (auto folder : split(search_path, ':')) {
    if (folder.empty()) continue;
    std::filesystem::path base{std::string(folder)};
    std::filesystem::path candidate = base / std::string(name);
    if (is_executable_file(candidate)) return candidate;
    for (const auto& ext : extensions) {
      // The extension is added as PATHEXT spells it: "java" with ".EXE" looks for java.EXE, not
      // java.exe.
      std::filesystem::path with_ext = base / (std::string(name) + ext);
      if (is_executable_file(with_ext)) return with_ext;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  auto path = env_var("PATH");
  return find_executable_in(name, path ? std::string_view(*path) : std::string_view());
}

}  // namespace zr::platform
