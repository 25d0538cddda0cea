/*
 * Gathers small writes in a fixed buffer and passes them to a file descriptor in order. One writer
 * serves many files in turn: open(), any number of write() calls, then finish(), which reports the
 * last errors. Leaving out finish() drops the buffered bytes.
 */
#include "installer/extract/file_writer.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/fd_io.h"

namespace zr::extract {

FileWriter::FileWriter(size_t buffer_size) : buffer_(buffer_size) {}

FileWriter::~FileWriter() { close_quietly(); }

void FileWriter::close_quietly() {
  if (fd_ >= 0) platform::close_fd(fd_);
  fd_ = -1;
  used_ = 0;
}

Status FileWriter::open(const std::filesystem::path& path) {
  close_quietly();
  fd_ = platform::open_fd(path, O_WRONLY | O_CREAT | O_TRUNC | platform::kOpenNoFollow, 0666);
  if (fd_ < 0) return fail(base::os_error_text(errno));
  return {};
}

Status FileWriter::write_out(const char* data, size_t length) {
  if (platform::write_all_fd(fd_, data, length) != 0) return fail(base::os_error_text(errno));
  return {};
}

Status FileWriter::write(const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  // Flushing first keeps the byte order: with a 1000-byte buffer holding 600, a 500-byte chunk
  // sends the 600 out and is then buffered.
  if (used_ + length > buffer_.size()) {
    if (auto st = write_out(buffer_.data(), used_); !st) return st;
    used_ = 0;
  }
  // Chunks as large as the buffer go straight to the file.
  if (length >= buffer_.size()) return write_out(bytes, length);
  std::memcpy(buffer_.data() + used_, bytes, length);
  used_ += length;
  return {};
}

Status FileWriter::finish() {
  Status st = write_out(buffer_.data(), used_);
  used_ = 0;
  int fd = fd_;
  // Cleared before closing so that the destructor or the next open() cannot close the descriptor
  // again.
  fd_ = -1;
  if (platform::close_fd(fd) != 0 && st.ok()) return fail(base::os_error_text(errno));
  return st;
}

}  // namespace zr::extract
