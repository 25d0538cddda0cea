#pragma once
// A file written through a buffer of our own size, with the operating
// system's error texts; what is buffered is written out when it goes away.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.h"

namespace zr::download {

class BufferedFile {
 public:
  enum class Mode { append, truncate };

  // Opens (creating when missing); fails with the OS error's display text.
  static Result<BufferedFile> open(const std::filesystem::path& path, Mode mode, size_t buffer_size);

  BufferedFile(BufferedFile&&) noexcept;
  BufferedFile& operator=(BufferedFile&&) noexcept;
  ~BufferedFile();  // flushes quietly and closes

  Status write(const char* data, size_t size);
  Status flush();
  // Flushes and closes; later calls do nothing.
  Status close();
  // Copies the whole file at `source` in (kernel-side where the system can).
  Status append_file(const std::filesystem::path& source);
  int fd() const { return fd_; }
  // True when the last failed write found the disk (or the user's quota) full.
  bool out_of_space() const { return out_of_space_; }

 private:
  BufferedFile(int fd, size_t buffer_size);
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool out_of_space_ = false;
};

// Renames `source` over `target`; across filesystems copies, flushes to disk and
// deletes instead. Fails with the OS error's display text.
Status move_file_replace(const std::filesystem::path& source, const std::filesystem::path& target);

// Size of a regular file, 0 when it is missing or cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

}  // namespace zr::download
