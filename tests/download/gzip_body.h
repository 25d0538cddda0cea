#pragma once
// Gzip bodies for servers that misbehave on purpose.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace zr::testing {

// `mib` MiB as one gzip member: of zeros (about 1 KiB per MiB), or with a
// little noise in every KiB (about ten times smaller than the data).
inline std::string gzip_of(std::uint64_t mib, bool noisy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros((std::uint64_t{1} << 20), '\0'), out, chunk(std::size_t{64} * 1024, '\0');
  std::mt19937 gen(3);
  if (noisy) {
    for (size_t at = 0; at < zeros.size(); at += 1024) {
      for (size_t i = 0; i < 64; ++i) zeros[at + i] = static_cast<char>(gen());
    }
  }
  for (std::uint64_t i = 0; i <= mib; ++i) {
    int flush = i == mib ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = i == mib ? 0 : static_cast<uInt>(zeros.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.append(chunk.data(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

}  // namespace zr::testing
