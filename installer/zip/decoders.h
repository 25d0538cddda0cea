#pragma once
// Streaming decompressors for the deflate, bzip2 and Zstandard methods.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/result.h"

namespace zr::zip {

class Decoder {
 public:
  struct Step {
    size_t consumed = 0;
    size_t produced = 0;
    bool end = false;  // the compressed stream is complete
  };
  virtual ~Decoder() = default;
  // Decodes from `in` into `out`; the failure text is the library's own.
  virtual Result<Step> run(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len) = 0;
  // Whether another stream may follow the end of one (Zstandard frames do).
  virtual bool concatenates() const { return false; }
};

// Deflate, bzip2 or Zstandard; nullptr for any other method.
std::unique_ptr<Decoder> make_decoder(uint16_t method);

}  // namespace zr::zip
