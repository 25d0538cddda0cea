/*
 * Continues a zlib-style CRC-32 over a buffer in two parts. On x86-64, if the buffer has at least
 * 64 bytes and the processor can fold, its leading multiple of 16 bytes goes through carry-less
 * multiplication; the 0 to 15 bytes left, or else the whole buffer, go through zlib. Folding works
 * on the inverted register and zlib on the finished value, so the public function inverts the CRC
 * on the way in and out, and both parts can continue the same running value.
 */
#include "installer/zip/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zr::zip {
namespace {

uint32_t table_crc(uint32_t crc, const unsigned char* data, size_t length) {
  return static_cast<uint32_t>(crc32_z(crc, data, length));
}

#if defined(__x86_64__)

// Lets single functions use these instructions while the rest of the file is built for the
// baseline processor, so they may run only after has_folding() has returned true.
#define ZR_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

ZR_FOLD_TARGET inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One 128-bit step: acc * k folded onto next.
ZR_FOLD_TARGET inline __m128i fold(__m128i acc, __m128i next, __m128i k) {
  __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folding with PCLMULQDQ after Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction" (Intel, 2009). Takes and returns
// the inverted CRC; length is at least 64 and a multiple of 16.
ZR_FOLD_TARGET uint32_t fold_crc(const unsigned char* buf, size_t len, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t kPoly[] = {0x01db710641, 0x01f7011641};

  __m128i x1 = load(buf), x2 = load(buf + 16), x3 = load(buf + 32), x4 = load(buf + 48);
  // The running CRC enters by xor into the first four data bytes, which is how earlier input
  // influences the remainder.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  buf += 64;
  len -= 64;
  // Each lane moves 64 bytes ahead: its two halves are multiplied by their own constants and xored
  // onto the data found there. With exactly 64 bytes the loop is skipped.
  while (len >= 64) {
    __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00), x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00), x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, x0, 0x11), x5), load(buf));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, x0, 0x11), x6), load(buf + 16));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, x0, 0x11), x7), load(buf + 32));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, x0, 0x11), x8), load(buf + 48));
    buf += 64;
    len -= 64;
  }
  // Four lanes into one.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  // The lanes lie 16 bytes apart, so merging them needs the constants for a 16-byte distance,
  // which also serve the loop below.
  x1 = fold(x1, x2, x0);
  x1 = fold(x1, x3, x0);
  x1 = fold(x1, x4, x0);
  while (len >= 16) {
    x1 = fold(x1, load(buf), x0);
    buf += 16;
    len -= 16;
  }
  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, x0, 0x00), x2);
  // Barrett reduction to 32 bits.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPoly));
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // The reduced remainder ends up in the second 32-bit element, not the lowest.
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_folding() {
  static const bool kSupported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return kSupported;
}

#undef ZR_FOLD_TARGET
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  if (length >= 64 && has_folding()) {
    // Rounds down to a multiple of 16. For 100 bytes the chunk is 96: 64 fill the lanes, 32 take
    // two single folds, and 4 are left for zlib.
    size_t chunk = length & ~size_t{15};
    crc = ~fold_crc(bytes, chunk, ~crc);
    bytes += chunk;
    length -= chunk;
  }
#endif
  // An empty rest skips zlib, which for a null buffer would return its start value instead of the
  // running CRC.
  return length ? table_crc(crc, bytes, length) : crc;
}

}  // namespace zr::zip
