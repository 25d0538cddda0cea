/*
 * Finds programs by walking a search path and a list of extensions. find_executable hands PATH to
 * find_executable_in, which splits it into folders, builds candidate paths and returns the first
 * one is_executable_file accepts. PATHEXT is read again for each search and each candidate check,
 * so nothing is cached between calls.
 */
#include "platform/exec_lookup.h"

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and empty text gives one empty piece, so
// callers skip them. The views point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string> extensions() {
  std::vector<std::string> out;
  const auto pathext = env_var("PATHEXT");
  for (auto ext :
       split(pathext && !pathext->empty() ? std::string_view(*pathext) : ".COM;.EXE;.BAT;.CMD", ';')) {
    if (!ext.empty()) out.emplace_back(ext);
  }
  return out;
}

}  // namespace

// Windows has no execute bit: a file is a program by its extension.
bool is_executable_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(win::long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::string ext = base::path_text(path.extension());
  if (ext.empty()) return false;
  for (const auto& known : extensions()) {
    if (base::ascii_iequals(ext, known)) return true;
  }
  return false;
}

std::optional<std::filesystem::path> find_executable_in(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  // A name with a separator or drive colon is checked as given, with no folder searched and no
  // extension added.
  if (name.find_first_of("/\\:") != std::string_view::npos) {
    std::filesystem::path direct = base::path_from_utf8(name);
    if (is_executable_file(direct)) return direct;
    return std::nullopt;
  }
  const auto exts = extensions();
  for (auto folder : split(search_path, ';')) {
    // cmd keeps quotes around PATH entries that hold a ';'.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
      folder = folder.substr(1, folder.size() - 2);
    if (folder.empty()) continue;
    const std::filesystem::path base = base::path_from_utf8(folder);
    const std::filesystem::path candidate = base / base::path_from_utf8(name);
    if (is_executable_file(candidate)) return candidate;
    for (const auto& ext : exts) {
      std::filesystem::path with_ext = candidate;
      // Appended rather than replaced, so "tool.v2" becomes "tool.v2.EXE". One folder gets every
      // extension before the next folder is tried, so folder order outranks PATHEXT order.
      with_ext += base::path_from_utf8(ext);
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
