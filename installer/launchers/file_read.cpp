#include "installer/launchers/file_read.h"

#include <cerrno>

#include "platform/fd_io.h"

namespace zr::launchers {

std::error_code read_file_bytes(const std::filesystem::path& path, std::string& out) {
  out.clear();
  int fd = platform::open_fd(path, O_RDONLY);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code error;
  char buffer[65536];
  for (;;) {
    ssize_t n = platform::read_fd(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error.assign(errno, std::generic_category());
      break;
    }
  }
  platform::close_fd(fd);
  return error;
}

}  // namespace zr::launchers
