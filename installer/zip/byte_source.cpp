#include "installer/zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/text/text.h"
#include "installer/zip/messages.h"

namespace zr::zip {
namespace {

// POSIX pread keeps no shared file position, so concurrent entry readers need
// no lock.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }

  Status read_at(uint64_t offset, void* buffer, size_t length) const override {
    if (offset > size_ || length > size_ - offset) return fail(msg::kTruncated);
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
      ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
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
    if (length > 0) std::memcpy(buffer, bytes_.data() + offset, length);
    return {};
  }

 private:
  std::string bytes_;
};

}  // namespace

Result<std::shared_ptr<const ByteSource>> open_file_source(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(os_error_text(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(os_error_text(EISDIR));
  }
  std::shared_ptr<const ByteSource> source =
      std::make_shared<FileSource>(fd, static_cast<uint64_t>(st.st_size));
  return source;
}

std::shared_ptr<const ByteSource> memory_source(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace zr::zip
