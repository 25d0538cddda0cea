/*
 * Wraps single descriptor calls so that callers need not handle signals: reads and syncs repeat
 * while errno is EINTR, and writes also loop until the whole buffer is out. Failures return -1 or
 * the call's own result with errno left set; a read may still return fewer bytes than asked.
 */
#include "platform/fd_io.h"

#include <cerrno>

namespace zr::platform {
namespace {

// Writes the whole buffer through `write_some(at, left)`, which may take less
// than it is given: a signal retries, a write of nothing is an I/O error.
template <typename WriteSome>
int write_all_through(const void* data, std::size_t size, WriteSome write_some) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write_some(at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

ssize_t read_fd_retrying(int fd, void* buffer, std::size_t size) {
  ssize_t n = 0;
  do {
    n = read_fd(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pread_fd_retrying(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n = 0;
  do {
    n = pread_fd(fd, buffer, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

int sync_fd_retrying(int fd) {
  int result = 0;
  do {
    result = sync_fd(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int write_all_fd(int fd, const void* data, std::size_t size) {
  return write_all_through(data, size,
                           [fd](const char* at, std::size_t left) { return write_fd(fd, at, left); });
}

int pwrite_all_fd(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  return write_all_through(data, size, [fd, &offset](const char* at, std::size_t left) {
    const ssize_t n = pwrite_fd(fd, at, left, offset);
    // Only bytes really written move the offset: if 60 of 100 bytes at 4096 are taken, the other
    // 40 go to 4156.
    if (n > 0) offset += static_cast<std::uint64_t>(n);
    return n;
  });
}

// True for errors that rule out this kind of copy, such as EXDEV for two file systems; a full disk
// gives false.
bool kernel_copy_unavailable(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

}  // namespace zr::platform
