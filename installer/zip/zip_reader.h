#pragma once
// The project's own zip reader: the central directory (ZIP64 and the end
// record's comment included), entries by index, names (the Unicode Path extra
// field, UTF-8 when flagged or made on Unix, else CP437), the methods stored, deflate, bzip2 and Zstandard,
// traditional PKWARE and WinZip AES (AE-1, AE-2) encryption, and the CRC-32 checked when an entry's end is
// reached (AE-2 relies on its authentication code instead).
//
// An Archive is immutable once open; entries of one archive may be read from
// several threads at once, each through its own EntryReader.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/zip/byte_source.h"

namespace zr::zip {

// `unsupported`: flagged encrypted with a scheme the reader cannot decrypt.
enum class Encryption : uint8_t { none, traditional, aes, unsupported };

// Compression methods the reader can decode.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodZstd = 93;

struct EntryInfo {
  std::string name;      // UTF-8, decoded as entry_names.h says
  std::string raw_name;  // the stored bytes as written
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t crc32 = 0;
  uint16_t method = 0;  // of the data itself (the inner method for AES entries)
  uint16_t flags = 0;   // general purpose bit flag
  uint16_t version_made_by = 0;
  uint32_t external_attributes = 0;
  uint16_t dos_time = 0;  // modification time as stored (the traditional cipher checks it)
  uint16_t dos_date = 0;
  uint64_t local_header_offset = 0;  // as stored, before any prefix adjustment
  Encryption encryption = Encryption::none;
  uint8_t aes_strength = 0;  // 1, 2, 3 for AES-128/192/256
  uint16_t aes_version = 0;  // 1 for AE-1, 2 for AE-2

  bool encrypted() const { return encryption != Encryption::none; }
  // A folder entry: its name ends with "/" or "\".
  bool is_directory() const;
};

// Streams one entry's decompressed, decrypted bytes.
class EntryReader {
 public:
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // Reads the next chunk into buffer; 0 means the end, reached only after the
  // entry's size, CRC-32 and (for AES) authentication code have been checked.
  // Yielding more bytes than the entry declares is an error.
  Result<size_t> read(void* buffer, size_t capacity);

  const EntryInfo& info() const;
  // After a failed read: true when the entry's bytes failed their own checks
  // (declared size, CRC-32, authentication code, compressed stream), false
  // when the archive could not be read or the cipher library failed.
  bool damaged() const;
  // After a failed read: true when the whole entry was decoded to its declared
  // size and only its CRC-32 disagreed.
  bool failed_crc() const;

  struct State;
  explicit EntryReader(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

class Archive {
 public:
  // Opens a file and reads its central directory. Failure texts: the
  // operating system's for the file, the directory reader's otherwise.
  static Result<Archive> open(const std::filesystem::path& path);
  // Reads the central directory of an already opened source.
  static Result<Archive> open(std::shared_ptr<const ByteSource> source);

  size_t size() const;
  const EntryInfo& entry(size_t index) const;
  const std::vector<EntryInfo>& entries() const;
  // The first entry whose name equals `name` byte for byte.
  std::optional<size_t> find(std::string_view name) const;
  // The end record's comment, as stored.
  const std::string& comment() const;

  // Opens entry `index` for reading. An encrypted entry needs a password: without
  // one the text says "Password required ..."; a password that fails the
  // verifier gives "The password provided is incorrect". A method other than
  // stored, deflate, bzip2 and Zstandard gives "Unsupported compression method N".
  Result<EntryReader> open_entry(size_t index, std::string_view password = {}) const;

  // Reads entry `index` whole; refuses an entry declaring more than max_size bytes.
  Result<std::string> read_entry(size_t index, uint64_t max_size, std::string_view password = {}) const;

  struct Impl;

 private:
  explicit Archive(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace zr::zip
