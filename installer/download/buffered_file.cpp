#include "installer/download/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/text/text.h"

namespace zr::download {

namespace fs = std::filesystem;

namespace {

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

constexpr size_t kWriteThrough = 64 * 1024;

}  // namespace

BufferedFile::BufferedFile(int fd, size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

Result<BufferedFile> BufferedFile::open(const fs::path& path, Mode mode, size_t buffer_size) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return fail(os_error_text(errno));
  return BufferedFile(fd, buffer_size);
}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), used_(std::exchange(other.used_, 0)) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

BufferedFile::~BufferedFile() { (void)close(); }

Status BufferedFile::write(const char* data, size_t size) {
  // Large chunks go straight to the file: copying them through the buffer only costs.
  if (used_ == 0 && size >= kWriteThrough) return write_all(fd_, data, size);
  if (used_ + size > buffer_.size()) {
    if (auto s = flush(); !s.ok()) return s;
    if (size >= buffer_.size()) return write_all(fd_, data, size);
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return {};
}

Status BufferedFile::flush() {
  if (used_ == 0) return {};
  size_t n = used_;
  used_ = 0;  // a failed write is not retried: the caller gives the file up
  return write_all(fd_, buffer_.data(), n);
}

Status BufferedFile::close() {
  if (fd_ < 0) return {};
  Status flushed = flush();
  int rc = ::close(fd_);
  int err = errno;
  fd_ = -1;
  if (!flushed.ok()) return flushed;
  if (rc != 0) return fail(os_error_text(err));
  return {};
}

Status BufferedFile::append_file(const fs::path& source) {
  if (auto s = flush(); !s.ok()) return s;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(os_error_text(errno));
  Status result;
  bool kernel_copy = true;
  while (true) {
    ssize_t n = kernel_copy ? ::copy_file_range(in, nullptr, fd_, nullptr, 64 << 20, 0) : -1;
    if (n == 0) break;
    if (n > 0) continue;
    if (kernel_copy && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
      kernel_copy = false;  // not on this filesystem pair: copy through the buffer
    } else if (kernel_copy && errno != EINTR) {
      result = fail(os_error_text(errno));
      break;
    }
    if (kernel_copy) continue;
    ssize_t got = ::read(in, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = fail(os_error_text(errno));
      break;
    }
    if (got == 0) break;
    if (auto s = write_all(fd_, buffer_.data(), static_cast<size_t>(got)); !s.ok()) {
      result = s;
      break;
    }
  }
  ::close(in);
  return result;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

Status move_file_replace(const fs::path& source, const fs::path& target) {
  if (::rename(source.c_str(), target.c_str()) == 0) return {};
  if (errno != EXDEV) return fail(os_error_text(errno));
  // Another filesystem: copy beside the target, flush, rename over it, then delete the source.
  fs::path temporary = target;
  temporary += ".partial";
  Status copied;
  {
    auto out = BufferedFile::open(temporary, BufferedFile::Mode::truncate, 4 << 20);
    if (!out.ok()) return std::move(out).take_failure();
    copied = out->append_file(source);
    if (copied.ok() && ::fsync(out->fd()) != 0) copied = fail(os_error_text(errno));
    if (auto closed = out->close(); copied.ok() && !closed.ok()) copied = closed;
  }
  if (copied.ok() && ::rename(temporary.c_str(), target.c_str()) != 0) copied = fail(os_error_text(errno));
  if (!copied.ok()) {
    ::unlink(temporary.c_str());
    return copied;
  }
  ::unlink(source.c_str());
  return {};
}

}  // namespace zr::download
