#pragma once
// Random-access bytes an archive is read from. Reads are positional, so one
// source serves several entry readers on different threads at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace zr::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Fills exactly `length` bytes from `offset`; a short file is an error.
  virtual Status read_at(uint64_t offset, void* buffer, size_t length) const = 0;
};

// Opens a file for reading; the failure text is the operating system's.
Result<std::shared_ptr<const ByteSource>> open_file_source(const std::filesystem::path& path);

// Bytes held in memory (tests, fuzzing, archives read from inside other data).
std::shared_ptr<const ByteSource> memory_source(std::string bytes);

}  // namespace zr::zip
