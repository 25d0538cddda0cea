/*
 * Writes the bytes through a file descriptor and turns a failed open, write or close into a
 * Status.
 */
#include "installer/run/file_write.h"

#include <cerrno>

#include "base/text.h"
#include "platform/fd_io.h"

namespace zr::run {

Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = platform::open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fail(base::os_error_text(errno));
  if (platform::write_all_fd(fd, bytes.data(), bytes.size()) != 0) {
    // Closing may overwrite errno, so the write's error is kept first.
    const int saved = errno;
    platform::close_fd(fd);
    return fail(base::os_error_text(saved));
  }
  // A close can report a late write error.
  if (platform::close_fd(fd) != 0) return fail(base::os_error_text(errno));
  return {};
}

}  // namespace zr::run
