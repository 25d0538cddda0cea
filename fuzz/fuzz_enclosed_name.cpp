// links: zr_extract
// Feeds arbitrary stored entry names to the guard that decides where a zip
// entry may land: whatever it lets through stays inside the target folder
// on Windows and Linux alike, and reads the same when guarded again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file_names.h"
#include "installer/extract/enclosed_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto inside = zr::extract::enclosed_name(name);
  if (!inside) return 0;
  const std::string& path = *inside;
  if (path.find_first_of(std::string_view("\0\\:", 3)) != std::string::npos) std::abort();
  if (!path.empty() && path.front() == '/') std::abort();
  for (std::size_t start = 0; start <= path.size() && !path.empty();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || zr::base::is_reserved_windows_name(part) ||
        zr::base::ends_in_dot_or_space(part))
      std::abort();
    start = end + 1;
  }
  const auto again = zr::extract::enclosed_name(path);
  if (!again || *again != path) std::abort();
  return 0;
}
