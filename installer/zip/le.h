/*
 * Builds integers from single bytes, lowest first, so host byte order and pointer alignment don't
 * matter; callers must guarantee 2, 4 or 8 readable bytes.
 */
#pragma once
// Little-endian field access for zip records.
#include <cstdint>
#include <cstring>

namespace zr::zip {

inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char* p) {
  // Widened before shifting, because a top byte of 0x80 or more would overflow a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

}  // namespace zr::zip
