#pragma once
// CRC-32 (the zip polynomial) of entry data. On x86-64 processors with
// carry-less multiplication it folds 64 bytes per step, several times faster
// than zlib's table method, which serves everywhere else.
#include <cstddef>
#include <cstdint>

namespace zr::zip {

// Continues `crc` (0 to start) over `length` bytes, as zlib's crc32() does.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

}  // namespace zr::zip
