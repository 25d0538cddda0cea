/*
 * Forwards to the platform's regular-file reader, swapping its argument order and adding no
 * checks.
 */
#include "installer/launchers/file_read.h"

#include "platform/regular_file.h"

namespace zr::launchers {

std::error_code read_file_bytes(const std::filesystem::path& path, std::string& out, std::size_t max_bytes) {
  return platform::read_regular_file(path, max_bytes, out);
}

}  // namespace zr::launchers
