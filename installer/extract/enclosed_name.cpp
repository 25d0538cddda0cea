#include "installer/extract/enclosed_name.h"

#include <vector>

#include "base/file_names.h"

namespace zr::extract {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> enclosed_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // A root ("/x", "\x"), a share ("\\server\share") or a drive ("C:\x", "C:x").
  if (!name.empty() && is_separator(name[0])) return std::nullopt;
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      // A device name (CON, aux.txt, ...) would reach the device on Windows,
      // a colon ("mods/a.jar:x") would name a hidden stream of a file there,
      // and a trailing dot or space would be dropped ("a.jar." is "a.jar").
      if (base::is_reserved_windows_name(part) || base::ends_in_dot_or_space(part) ||
          part.find(':') != std::string_view::npos)
        return std::nullopt;
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (auto part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace zr::extract
