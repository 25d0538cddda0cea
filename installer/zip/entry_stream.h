#pragma once
// The state behind an EntryReader: raw bytes fetched from the source,
// decrypted, decompressed, counted and checked.
#include <memory>
#include <optional>
#include <string>

#include "installer/zip/aes_cipher.h"
#include "installer/zip/decoders.h"
#include "installer/zip/traditional_cipher.h"
#include "installer/zip/zip_reader.h"

namespace zr::zip {

struct EntryReader::State {
  std::shared_ptr<const ByteSource> source;
  std::shared_ptr<const void> owner;  // keeps the archive (and `info`) alive
  const EntryInfo* info = nullptr;
  uint64_t raw_pos = 0;  // next payload byte to fetch
  uint64_t raw_end = 0;  // end of the payload (the AES code follows)
  uint64_t mac_at = 0;
  std::optional<TraditionalCipher> zipcrypto;
  std::unique_ptr<AesCipher> aes;
  std::unique_ptr<Decoder> decoder;
  unsigned char* in = nullptr;  // a pooled input buffer, taken at the first read
  size_t in_size = 0;
  size_t in_begin = 0, in_end = 0;
  uint32_t crc = 0;
  uint64_t out = 0;
  bool stream_ended = false;
  bool done = false;
  bool damaged = false;  // the failure came from the data's own checks
  bool failed_crc = false;
  std::optional<std::string> error;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  Result<size_t> read(unsigned char* buffer, size_t capacity);

 private:
  Status fetch(unsigned char* buffer, size_t length);
  Result<size_t> read_stored(unsigned char* buffer, size_t capacity);
  Result<size_t> read_compressed(unsigned char* buffer, size_t capacity);
  Status account(const unsigned char* data, size_t length);
  Status finish();
  Failure failed(std::string text);
  Failure damage(std::string text);
};

}  // namespace zr::zip
