/*
 * Puts zlib, libbz2 and libzstd behind one step function. Each run() points the library at the
 * caller's buffers, makes at most one decompression call and reports the bytes taken, the bytes
 * written and whether the stream ended. The library's state stays in the object between calls, so
 * the caller must drop the consumed input and offer the rest again, in order. An object serves one
 * entry, as nothing here resets it.
 */
#include "installer/zip/decoders.h"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <string>

#include "installer/zip/zip_reader.h"

namespace zr::zip {
namespace {

// zlib and libbz2 count in unsigned int; larger buffers are fed in slices.
constexpr size_t kSlice = UINT_MAX / 2;

class InflateDecoder final : public Decoder {
 public:
  // Negative window bits select raw deflate, without the zlib header and checksum, which is the
  // form zip stores. A constructor can't return a failure, so run() reports it from ok_.
  InflateDecoder() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~InflateDecoder() override {
    if (ok_) inflateEnd(&z_);
  }
  // zlib's internal state points back at its z_stream, so the object must stay where it was
  // initialised.
  InflateDecoder(const InflateDecoder&) = delete;
  InflateDecoder& operator=(const InflateDecoder&) = delete;

  Result<Step> run(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len) override {
    if (!ok_) return fail("zlib initialisation failed");
    z_.next_in = const_cast<Bytef*>(in);
    // A buffer above the slice size is only partly offered; the counts in Step tell the caller
    // where to go on.
    z_.avail_in = static_cast<uInt>(std::min(in_len, kSlice));
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(std::min(out_len, kSlice));
    uInt in_before = z_.avail_in, out_before = z_.avail_out;
    int rc = inflate(&z_, Z_NO_FLUSH);
    Step step{in_before - z_.avail_in, out_before - z_.avail_out, rc == Z_STREAM_END};
    // Z_BUF_ERROR only means that no progress was possible, so it becomes a step of zero bytes and
    // the caller decides whether that is a stall.
    if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) return step;
    if (rc == Z_NEED_DICT) return fail("preset dictionary required");
    // zlib doesn't set msg for every error, hence the fallback to the number.
    return fail(z_.msg ? std::string(z_.msg) : "inflate error " + std::to_string(rc));
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { ok_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override {
    if (ok_) BZ2_bzDecompressEnd(&bz_);
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Result<Step> run(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len) override {
    if (!ok_) return fail("bzip2 initialisation failed");
    // libbz2 rejects a call after the end of its stream as a sequence error, so a finished decoder
    // answers by itself.
    if (ended_) return Step{0, 0, true};
    bz_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    bz_.avail_in = static_cast<unsigned>(std::min(in_len, kSlice));
    bz_.next_out = reinterpret_cast<char*>(out);
    bz_.avail_out = static_cast<unsigned>(std::min(out_len, kSlice));
    unsigned in_before = bz_.avail_in, out_before = bz_.avail_out;
    int rc = BZ2_bzDecompress(&bz_);
    Step step{in_before - bz_.avail_in, out_before - bz_.avail_out, rc == BZ_STREAM_END};
    ended_ = step.end;
    if (rc == BZ_OK || rc == BZ_STREAM_END) return step;
    switch (rc) {
      case BZ_DATA_ERROR_MAGIC:
        return fail("not bzip2 data");
      case BZ_DATA_ERROR:
        return fail("bzip2 data integrity error");
      case BZ_MEM_ERROR:
        return fail("out of memory");
      default:
        return fail("bzip2 error " + std::to_string(rc));
    }
  }

 private:
  bz_stream bz_{};
  bool ok_ = false;
  bool ended_ = false;
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : ctx_(ZSTD_createDCtx()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  Result<Step> run(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len) override {
    if (!ctx_) return fail("zstd initialisation failed");
    ZSTD_inBuffer input{in, in_len, 0};
    ZSTD_outBuffer output{out, out_len, 0};
    size_t rc = ZSTD_decompressStream(ctx_, &output, &input);
    if (ZSTD_isError(rc)) return fail(ZSTD_getErrorName(rc));
    // Zero means that a frame is fully decoded and flushed; other values are only a hint of how
    // much input to offer next.
    return Step{input.pos, output.pos, rc == 0};
  }
  // The same context begins a new frame by itself when called again after a finished one.
  bool concatenates() const override { return true; }

 private:
  ZSTD_DCtx* ctx_;
};

}  // namespace

std::unique_ptr<Decoder> make_decoder(uint16_t method) {
  switch (method) {
    case kMethodDeflate:
      return std::make_unique<InflateDecoder>();
    case kMethodBzip2:
      return std::make_unique<Bzip2Decoder>();
    case kMethodZstd:
      return std::make_unique<ZstdDecoder>();
    default:
      return nullptr;
  }
}

}  // namespace zr::zip
