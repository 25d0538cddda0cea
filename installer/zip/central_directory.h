#pragma once
// Reads an archive's end record (ZIP64 too) and its central directory.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/zip/byte_source.h"
#include "installer/zip/zip_reader.h"

namespace zr::zip {

struct Directory {
  std::vector<EntryInfo> entries;
  std::string comment;
  // Bytes in front of the archive proper (a self-extractor stub, say): added
  // to every stored offset.
  uint64_t prefix = 0;
};

Result<Directory> read_directory(const ByteSource& source);

}  // namespace zr::zip
