/*
 * Passes descriptor and path operations straight to the matching POSIX calls and leaves their
 * results and errno as they are. A short count or an EINTR therefore reaches the caller, unless it
 * uses the retrying loops declared beside these functions.
 */
#include "platform/fd_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zr::platform {

int open_fd(const std::filesystem::path& path, int flags, int mode) {
  // Close-on-exec is set by the open itself, so a child that another thread starts at the same
  // moment cannot inherit the descriptor across its exec.
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int close_fd(int fd) { return ::close(fd); }

ssize_t read_fd(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

ssize_t write_fd(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

ssize_t pread_fd(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

ssize_t pwrite_fd(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int sync_fd(int fd) { return ::fsync(fd); }

std::int64_t fd_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

FdKind fd_kind(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FdKind::other;
  if (S_ISREG(st.st_mode)) return FdKind::regular;
  return S_ISDIR(st.st_mode) ? FdKind::directory : FdKind::other;
}

ssize_t copy_fd_range(int in, std::uint64_t* in_offset, int out, std::uint64_t* out_offset,
                      std::size_t size) {
  loff_t src = in_offset ? static_cast<loff_t>(*in_offset) : 0;
  loff_t dst = out_offset ? static_cast<loff_t>(*out_offset) : 0;
  const ssize_t n =
      ::copy_file_range(in, in_offset ? &src : nullptr, out, out_offset ? &dst : nullptr, size, 0);
  // Offsets move only when bytes were copied: from 4096, a copy of 1000 leaves 5096. After 0 or -1
  // they are unchanged, so a caller can go on from the same place through a buffer.
  if (n > 0) {
    if (in_offset) *in_offset = static_cast<std::uint64_t>(src);
    if (out_offset) *out_offset = static_cast<std::uint64_t>(dst);
  }
  return n;
}

int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str());
}

int remove_file(const std::filesystem::path& path) { return ::unlink(path.c_str()); }

std::filesystem::path long_form(const std::filesystem::path& path) { return path; }

}  // namespace zr::platform
