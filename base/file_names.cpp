#include "base/file_names.h"

#include "base/text.h"

namespace zr::base {

bool is_reserved_windows_name(std::string_view name) {
  // Windows drops trailing dots and spaces, then reads the part before the
  // first dot, again without trailing spaces.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (ascii_iequals(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!ascii_iequals(stem, "COM") && !ascii_iequals(stem, "LPT")) return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // Superscript one, two and three count as digits there too.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool ends_in_dot_or_space(std::string_view name) {
  if (name == "." || name == "..") return false;
  return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

}  // namespace zr::base
