#include "platform/regular_file.h"

#include <cerrno>

#include "platform/fd_io.h"

namespace zr::platform {
namespace fs = std::filesystem;
namespace {

class RefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zr.file_read"; }
  std::string message(int value) const override {
    switch (static_cast<FileReadRefusal>(value)) {
      case FileReadRefusal::not_regular:
        return "not a regular file";
      case FileReadRefusal::too_large:
        return "the file is too large";
    }
    return "unreadable file";
  }
};

std::error_code from_errno() { return {errno, std::generic_category()}; }

std::error_code refuse_kind(FdKind kind) {
  return kind == FdKind::directory ? std::error_code(EISDIR, std::generic_category())
                                   : make_error_code(FileReadRefusal::not_regular);
}

}  // namespace

std::error_code make_error_code(FileReadRefusal refusal) {
  static const RefusalCategory kCategory;
  return {static_cast<int>(refusal), kCategory};
}

std::error_code read_regular_file(const fs::path& path, std::size_t max_bytes, std::string& out) {
  out.clear();
  // Opening a pipe waits for a writer, and opening some devices acts on them:
  // look before opening. A failed look is left to the open to report.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && fs::is_directory(status)) return refuse_kind(FdKind::directory);
  if (!ec && !fs::is_regular_file(status)) return refuse_kind(FdKind::other);

  // Non-blocking, so a pipe put in the file's place since the look is not waited on.
  const int fd = open_fd(path, O_RDONLY | kOpenNonBlocking);
  if (fd < 0) return from_errno();
  struct Closer {
    int fd;
    ~Closer() { close_fd(fd); }
  } closer{fd};
  if (const FdKind kind = fd_kind(fd); kind != FdKind::regular) return refuse_kind(kind);

  const std::int64_t size = fd_size(fd);
  if (size > 0 && static_cast<std::uint64_t>(size) > max_bytes)
    return make_error_code(FileReadRefusal::too_large);
  if (size > 0) out.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    // One byte past the bound tells a file that grew while it was read.
    const std::size_t left = max_bytes - out.size();
    const ssize_t n = read_fd_retrying(fd, buffer, left < sizeof buffer ? left + 1 : sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      const std::error_code error = from_errno();
      out.clear();
      return error;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) {
      out.clear();
      return make_error_code(FileReadRefusal::too_large);
    }
  }
  return {};
}

}  // namespace zr::platform
