#pragma once
// A path as the text that names it to the system and to other programs: its
// bytes as they are on Linux, its UTF-8 form on Windows. Narrowing a path with
// string() on Windows takes each UTF-16 unit as one byte, or throws.
#include <filesystem>
#include <string>

#include "base/text.h"

namespace zr::platform {

inline std::string path_arg(const std::filesystem::path& path) {
#ifdef _WIN32
  return base::path_text(path);
#else
  return path.native();
#endif
}

}  // namespace zr::platform
