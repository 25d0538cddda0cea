/*
 * Gathers small writes in a buffer and passes large ones straight to the descriptor, keeping the
 * bytes in call order by flushing before anything goes past the buffer. Each object owns its
 * descriptor, and -1 means closed or moved from. The destructor drops errors, so a caller that
 * must know whether the last bytes were written has to call close itself. Moving a file between
 * filesystems uses the same class for its copy.
 */
#include "installer/download/buffered_file.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/fd_io.h"

namespace zr::download {

namespace fs = std::filesystem;

namespace {

bool is_out_of_space(int err) {
#ifdef EDQUOT
  if (err == EDQUOT) return true;
#endif
  return err == ENOSPC;
}

Status write_all(int fd, const char* data, size_t size, bool& out_of_space) {
  if (platform::write_all_fd(fd, data, size) != 0) {
    // Set only on failure: a later write that succeeds leaves the flag as it was.
    out_of_space = is_out_of_space(errno);
    return fail(base::os_error_text(errno));
  }
  return {};
}

constexpr size_t kWriteThrough = size_t{64} * 1024;

}  // namespace

BufferedFile::BufferedFile(int fd, size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

Result<BufferedFile> BufferedFile::open(const fs::path& path, Mode mode, size_t buffer_size) {
  int flags = O_WRONLY | O_CREAT | (mode == Mode::append ? O_APPEND : O_TRUNC);
  int fd = platform::open_fd(path, flags, 0644);
  if (fd < 0) return fail(base::os_error_text(errno));
  return BufferedFile(fd, buffer_size);
}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)),
      out_of_space_(other.out_of_space_) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  // Without this test, self-assignment would close the very descriptor it is about to keep.
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
    out_of_space_ = other.out_of_space_;
  }
  return *this;
}

BufferedFile::~BufferedFile() { (void)close(); }

Status BufferedFile::write(const char* data, size_t size) {
  // Large chunks go straight to the file (after what is buffered): copying them
  // through the buffer only costs.
  if (size >= kWriteThrough) {
    if (auto s = flush(); !s.ok()) return s;
    return write_all(fd_, data, size, out_of_space_);
  }
  // With a 4096-byte buffer holding 4000 bytes, a write of 200 flushes the 4000 and starts again
  // at offset 0; a write of 5000 could never fit, so it goes directly to the file after the flush.
  if (used_ + size > buffer_.size()) {
    if (auto s = flush(); !s.ok()) return s;
    if (size >= buffer_.size()) return write_all(fd_, data, size, out_of_space_);
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return {};
}

Status BufferedFile::flush() {
  if (used_ == 0) return {};
  size_t n = used_;
  used_ = 0;  // a failed write is not retried: the caller gives the file up
  return write_all(fd_, buffer_.data(), n, out_of_space_);
}

Status BufferedFile::close() {
  if (fd_ < 0) return {};
  // The descriptor is closed even when the flush fails, and a flush error is reported ahead of a
  // close error. Setting fd_ to -1 makes the destructor's own call do nothing.
  Status flushed = flush();
  int rc = platform::close_fd(fd_);
  int err = errno;
  fd_ = -1;
  if (!flushed.ok()) return flushed;
  if (rc != 0) return fail(base::os_error_text(err));
  return {};
}

Status BufferedFile::append_file(const fs::path& source) {
  // The copy below writes to the descriptor directly, so buffered bytes must go out first to stay
  // ahead of it. This also frees the buffer for use as scratch space in the fallback.
  if (auto s = flush(); !s.ok()) return s;
  int in = platform::open_fd(source, O_RDONLY);
  if (in < 0) return fail(base::os_error_text(errno));
  Status result;
  bool kernel_copy = true;
  while (true) {
    // Once kernel_copy is false, n is a fixed -1 that skips the error branches, and control falls
    // through to the read and write below.
    ssize_t n = kernel_copy ? platform::copy_fd_range(in, nullptr, fd_, nullptr, 64 << 20) : -1;
    if (n == 0) break;
    if (n > 0) continue;
    if (kernel_copy && platform::kernel_copy_unavailable(errno)) {
      kernel_copy = false;  // not on this filesystem pair: copy through the buffer
    } else if (kernel_copy && errno != EINTR) {
      out_of_space_ = is_out_of_space(errno);
      result = fail(base::os_error_text(errno));
      break;
    }
    // Reached with kernel_copy still set only after EINTR, which just tries the same call again.
    if (kernel_copy) continue;
    ssize_t got = platform::read_fd_retrying(in, buffer_.data(), buffer_.size());
    if (got < 0) {
      result = fail(base::os_error_text(errno));
      break;
    }
    if (got == 0) break;
    if (auto s = write_all(fd_, buffer_.data(), static_cast<size_t>(got), out_of_space_); !s.ok()) {
      result = s;
      break;
    }
  }
  platform::close_fd(in);
  return result;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const fs::path full = platform::long_form(path);
  if (!fs::is_regular_file(full, ec)) return 0;
  const auto size = fs::file_size(full, ec);
  // On an error file_size returns the largest possible value, so ec has to be checked before the
  // size is used.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Status move_file_replace(const fs::path& source, const fs::path& target) {
  if (platform::rename_over(source, target) == 0) return {};
  if (errno != EXDEV) return fail(base::os_error_text(errno));
  // Another filesystem: copy beside the target, flush, rename over it, then delete the source.
  fs::path temporary = target;
  // Being in the target's own folder keeps the last rename within one filesystem, so the target is
  // replaced only by a complete copy.
  temporary += ".partial";
  Status copied;
  {
    auto out = BufferedFile::open(temporary, BufferedFile::Mode::truncate, 4 << 20);
    if (!out.ok()) return std::move(out).take_failure();
    copied = out->append_file(source);
    if (copied.ok() && platform::sync_fd(out->fd()) != 0) copied = fail(base::os_error_text(errno));
    if (auto closed = out->close(); copied.ok() && !closed.ok()) copied = closed;
  }
  if (copied.ok() && platform::rename_over(temporary, target) != 0) copied = fail(base::os_error_text(errno));
  if (!copied.ok()) {
    platform::remove_file(temporary);
    return copied;
  }
  // Deleted last, so a failure before this point leaves the source in place. A failed delete is
  // ignored, as the target is already complete.
  platform::remove_file(source);
  return {};
}

}  // namespace zr::download
