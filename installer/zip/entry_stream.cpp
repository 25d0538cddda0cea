/*
 * Produces the plain bytes of one archive entry on demand. A read fetches payload bytes, undoes
 * any encryption in place, decompresses if needed, and adds the result to a running size and
 * CRC-32. Stored entries are decrypted right in the caller's buffer, while compressed ones pass
 * through an input buffer from a pool that all readers share under a mutex. The checks on the
 * whole entry run only at its end, so a caller must read on until a non-empty request returns zero
 * before it treats earlier bytes as verified.
 */
#include "installer/zip/entry_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "installer/zip/crc32.h"
#include "installer/zip/messages.h"

namespace zr::zip {
namespace {

constexpr size_t kInputChunk = size_t{256} << 10;

// Input buffers are recycled: a modpack holds tens of thousands of small
// entries, and a fresh 256 KiB allocation each is a fresh mapping each.
class InputBufferPool {
 public:
  // Ownership passes to the caller as a raw pointer that must come back through give(). A recycled
  // buffer still holds the bytes of its last use.
  unsigned char* take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        unsigned char* b = free_.back().release();
        free_.pop_back();
        return b;
      }
    }
    return new unsigned char[kInputChunk];
  }
  void give(unsigned char* buffer) {
    // Declared before the lock, so a buffer the full pool doesn't keep is freed after the mutex is
    // released.
    std::unique_ptr<unsigned char[]> owned(buffer);
    std::lock_guard lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(owned));
  }

 private:
  // At 256 KiB each, the pool keeps at most 4 MiB idle.
  static constexpr size_t kKept = 16;
  std::mutex mutex_;
  std::vector<std::unique_ptr<unsigned char[]>> free_;
};

InputBufferPool& input_buffers() {
  static InputBufferPool pool;
  return pool;
}

}  // namespace

EntryReader::State::~State() {
  // Null when the entry was stored or never read.
  if (in) input_buffers().give(in);
}

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

Result<size_t> EntryReader::read(void* buffer, size_t capacity) {
  return state_->read(static_cast<unsigned char*>(buffer), capacity);
}
const EntryInfo& EntryReader::info() const { return *state_->info; }
bool EntryReader::damaged() const { return state_->damaged; }
bool EntryReader::failed_crc() const { return state_->failed_crc; }

// Marks the failure as one of the data itself but doesn't store it; the read functions pass the
// text on to failed(), which makes it permanent.
Failure EntryReader::State::damage(std::string text) {
  damaged = true;
  return fail(std::move(text));
}

Failure EntryReader::State::failed(std::string text) {
  error = text;
  return fail(std::move(text));
}

Result<size_t> EntryReader::State::read(unsigned char* buffer, size_t capacity) {
  // After a failure the position, cipher and decoder may already have moved on, so the same error
  // is repeated instead of resuming.
  if (error) return fail(*error);
  // A zero capacity must not reach the decoder: with no room for output it could look like a stall
  // and be reported as truncated data.
  if (done || capacity == 0) return size_t{0};
  return info->method == kMethodStored ? read_stored(buffer, capacity) : read_compressed(buffer, capacity);
}

// Fetches payload bytes and undoes the encryption in place.
Status EntryReader::State::fetch(unsigned char* buffer, size_t length) {
  if (auto st = source->read_at(raw_pos, buffer, length); !st) return st;
  // The ciphers carry state from call to call, so payload bytes must pass through here once each
  // and in order.
  raw_pos += length;
  if (zipcrypto) zipcrypto->decrypt(buffer, length);
  if (aes && !aes->decrypt(buffer, length))
    return fail(fmt::format(fmt::runtime(msg::kCipherFailure), info->name));
  return {};
}

// Counts produced bytes; an entry may never yield more than it declares.
Status EntryReader::State::account(const unsigned char* data, size_t length) {
  // The subtraction can't wrap, because this check keeps out at or below the declared size. With
  // 100 declared and 96 counted, a step of 5 exceeds the remaining 4 and fails.
  if (length > info->uncompressed_size - out)
    return damage(fmt::format(fmt::runtime(msg::kTooLong), info->name));
  out += length;
  crc = crc32_update(crc, data, length);
  return {};
}

Result<size_t> EntryReader::State::read_stored(unsigned char* buffer, size_t capacity) {
  uint64_t left = raw_end - raw_pos;
  // The checks run on the read after the last byte: a 10-byte entry read with capacity 64 returns
  // 10, then 0.
  if (left == 0) {
    if (auto st = finish(); !st) return failed(st.error());
    return size_t{0};
  }
  size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, left));
  if (auto st = fetch(buffer, n); !st) return failed(st.error());
  if (auto st = account(buffer, n); !st) return failed(st.error());
  return n;
}

Result<size_t> EntryReader::State::read_compressed(unsigned char* buffer, size_t capacity) {
  if (!decoder) {
    decoder = make_decoder(info->method);
    in = input_buffers().take();
    in_size = kInputChunk;
  }
  // Each pass makes one decoder step and returns as soon as there is output. It goes round again
  // when a step only took input, such as a header.
  while (true) {
    if (stream_ended) {
      if (auto st = finish(); !st) return failed(st.error());
      return size_t{0};
    }
    // Refills only a drained buffer, so no unread input is overwritten. Once the payload is used
    // up the decoder still runs on empty input, to hand out what it holds back.
    if (in_begin == in_end && raw_pos < raw_end) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(in_size, raw_end - raw_pos));
      if (auto st = fetch(in, n); !st) return failed(st.error());
      in_begin = 0;
      in_end = n;
    }
    auto step = decoder->run(in + in_begin, in_end - in_begin, buffer, capacity);
    if (!step) {
      damaged = true;
      return failed(fmt::format(fmt::runtime(msg::kDamagedData), info->name, step.error()));
    }
    in_begin += step->consumed;
    bool more_input = in_begin < in_end || raw_pos < raw_end;
    // With Zstandard, bytes after a finished frame are decoded as the next frame. For the other
    // methods the first end is final.
    if (step->end && !(decoder->concatenates() && more_input)) stream_ended = true;
    if (step->produced > 0) {
      // The last output can arrive together with the end of the stream; it is returned now and
      // finish() runs on the next read.
      if (auto st = account(buffer, step->produced); !st) return failed(st.error());
      return step->produced;
    }
    // No output and no input taken means the decoder is stuck, either because the payload is used
    // up or because it refuses what is left.
    if (!stream_ended && step->consumed == 0 && (!more_input || in_begin < in_end)) {
      damaged = true;
      return failed(fmt::format(fmt::runtime(msg::kTruncatedData), info->name));
    }
  }
}

// At the end: the declared size, then the authentication code, then CRC-32.
Status EntryReader::State::finish() {
  // Only a shortfall can show here, since account() has already refused any excess.
  if (out != info->uncompressed_size) return damage(fmt::format(fmt::runtime(msg::kTooShort), info->name));
  if (aes) {
    // The code covers the whole payload, including bytes the decoder left over.
    unsigned char scratch[4096];
    // Fetching feeds the remaining bytes to the authentication code; their decrypted form is
    // dropped.
    while (raw_pos < raw_end) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, raw_end - raw_pos));
      if (auto st = fetch(scratch, n); !st) return st;
    }
    unsigned char stored[AesCipher::kMacSize], computed[AesCipher::kMacSize];
    // Read directly, as the stored code is not part of the payload and must not pass through the
    // cipher.
    if (auto st = source->read_at(mac_at, stored, sizeof stored); !st) return st;
    if (!aes->finish(computed)) return fail(fmt::format(fmt::runtime(msg::kCipherFailure), info->name));
    if (std::memcmp(stored, computed, sizeof stored) != 0) {
      return damage(fmt::format(fmt::runtime(msg::kAuthMismatch), info->name));
    }
  }
  // Version 2 AES entries rely on the authentication code alone, without a usable CRC-32.
  bool crc_checked = info->encryption != Encryption::aes || info->aes_version == 1;
  if (crc_checked && crc != info->crc32) {
    failed_crc = true;
    return damage(fmt::format(fmt::runtime(msg::kCrcMismatch), info->name));
  }
  // Set only after every check has passed; later reads then return zero without finishing the
  // authentication code a second time.
  done = true;
  return {};
}

}  // namespace zr::zip
