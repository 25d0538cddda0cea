#pragma once
// A buffered writer for one extracted file. It creates regular files only and
// never writes through a symbolic link.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/result.h"

namespace zr::extract {

class FileWriter {
 public:
  explicit FileWriter(size_t buffer_size);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates or truncates `path`; failure texts are the operating system's.
  Status open(const std::filesystem::path& path);
  Status write(const void* data, size_t length);
  // Writes what is buffered and closes the file.
  Status finish();

 private:
  Status write_out(const char* data, size_t length);
  void close_quietly();

  std::vector<char> buffer_;
  size_t used_ = 0;
  int fd_ = -1;
};

}  // namespace zr::extract
