#include "installer/launchers/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zr::launchers {

std::error_code read_file_bytes(const std::filesystem::path& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::system_category()};
  std::error_code error;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error.assign(errno, std::system_category());
      break;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace zr::launchers
