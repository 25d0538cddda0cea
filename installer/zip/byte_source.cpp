/*
 * Serves bytes by offset from an open file or from a string in memory, behind one interface. Both
 * kinds check the range against their size first and fail with the same truncation message, so a
 * caller need not know which one it holds.
 */
#include "installer/zip/byte_source.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/text.h"
#include "installer/zip/messages.h"
#include "platform/fd_io.h"

namespace zr::zip {
namespace {

// Positional reads keep no shared file position, so concurrent entry readers
// need no lock.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { platform::close_fd(fd_); }
  // The object owns the descriptor; a copy would close it a second time.
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }

  Status read_at(uint64_t offset, void* buffer, size_t length) const override {
    // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and
    // length is formed that could overflow.
    if (offset > size_ || length > size_ - offset) return fail(msg::kTruncated);
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
      // One read may return fewer bytes than asked for, so the loop goes on until the length is
      // used up.
      const auto got = platform::pread_fd_retrying(fd_, out, length, offset);
      if (got < 0) return fail(base::os_error_text(errno));
      if (got == 0) return fail(msg::kTruncated);
      out += got;
      offset += static_cast<uint64_t>(got);
      length -= static_cast<size_t>(got);
    }
    return {};
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  Status read_at(uint64_t offset, void* buffer, size_t length) const override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return fail(msg::kTruncated);
    // memcpy must not be given a null buffer, even for no bytes.
    if (length > 0) std::memcpy(buffer, bytes_.data() + offset, length);
    return {};
  }

 private:
  std::string bytes_;
};

}  // namespace

Result<std::shared_ptr<const ByteSource>> open_file_source(const std::filesystem::path& path) {
  std::error_code ec;
  // POSIX systems let a directory be opened for reading, so it is refused here.
  if (std::filesystem::is_directory(path, ec)) return fail(base::os_error_text(EISDIR));
  const int fd = platform::open_fd(path, O_RDONLY);
  if (fd < 0) return fail(base::os_error_text(errno));
  const std::int64_t size = platform::fd_size(fd);
  if (size < 0) {
    // Closing may change errno, so the reason is saved first.
    const int err = errno;
    platform::close_fd(fd);
    return fail(base::os_error_text(err));
  }
  std::shared_ptr<const ByteSource> source = std::make_shared<FileSource>(fd, static_cast<uint64_t>(size));
  return source;
}

std::shared_ptr<const ByteSource> memory_source(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace zr::zip
