/*
 * Keeps a flock lock for as long as one descriptor stays open, with -1 standing for no file.
 * lock_file opens the file, checks its kind and then tries the lock; reads and writes go through
 * that same descriptor, so they reach the locked file even when its path has come to name another.
 * Closing the descriptor lets the lock go, and a move hands it on without releasing it.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "platform/fd_io.h"

namespace zr::platform {

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() { close(); }

bool LockedFile::is_open() const { return handle_ >= 0; }

std::string LockedFile::read_text(std::size_t limit) const {
  std::string text;
  char buffer[512];
  // Whole blocks are read and the excess is cut afterwards: a limit of 600 on a long file can read
  // 1024 bytes and keep 600. A read error ends the text as the end of the file does.
  for (off_t at = 0; text.size() < limit;) {
    const ssize_t n =
        pread_fd_retrying(static_cast<int>(handle_), buffer, sizeof buffer, static_cast<std::uint64_t>(at));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

Status LockedFile::write_text(std::string_view text) {
  const int fd = static_cast<int>(handle_);
  // Emptied first, so a shorter text leaves no tail of the old one.
  if (::ftruncate(fd, 0) != 0) return fail(base::os_error_text(errno));
  if (pwrite_all_fd(fd, text.data(), text.size(), 0) != 0) return fail(base::os_error_text(errno));
  return {};
}

bool LockedFile::still_at(const std::filesystem::path& path) const {
  struct stat open_info {};
  struct stat path_info {};
  if (::fstat(static_cast<int>(handle_), &open_info) != 0 || ::lstat(path.c_str(), &path_info) != 0)
    return false;
  // Device and inode together identify a file. As the path is examined with lstat, a link there
  // does not match, even one that leads to this file.
  return open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino;
}

void LockedFile::remove_and_close(const std::filesystem::path& path) {
  if (handle_ < 0) return;
  if (still_at(path)) ::unlink(path.c_str());
  close();
}

void LockedFile::close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

LockAttempt lock_file(const std::filesystem::path& path) {
  LockAttempt out;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // These are what a folder opened for writing, a link under O_NOFOLLOW and a socket give.
    if (errno == EISDIR || errno == ELOOP || errno == ENXIO) {
      out.outcome = LockAttempt::Outcome::not_a_file;
    } else {
      out.error = base::os_error_text(errno);
    }
    return out;
  }
  out.file.handle_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    out.file.close();
    out.outcome = LockAttempt::Outcome::not_a_file;
    return out;
  }
  // An interrupted attempt counts as held, because the lock was not obtained. Other errors, such
  // as those of a file system without locks, fall through to taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    out.file.close();
    out.outcome = LockAttempt::Outcome::held;
    return out;
  }
  out.outcome = LockAttempt::Outcome::taken;
  return out;
}

}  // namespace zr::platform
