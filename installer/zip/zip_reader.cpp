/*
 * Opening an archive reads its directory, then tries each local header, and refuses the archive if
 * two entries' bytes overlap. Everything sits in one shared Impl that is constant afterwards
 * except for two caches: data offsets in atomics and AES keys under a mutex. open_entry takes an
 * index through format and password checks, finds the data, proves that it lies inside the source,
 * splits off the cipher's own bytes and hands the prepared state to an EntryReader. read_entry
 * loops over such a reader to fill one string.
 */
#include "installer/zip/zip_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/saturating.h"
#include "installer/zip/aes_cipher.h"
#include "installer/zip/central_directory.h"
#include "installer/zip/entry_stream.h"
#include "installer/zip/le.h"
#include "installer/zip/messages.h"
#include "installer/zip/traditional_cipher.h"

namespace zr::zip {

namespace {
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kLocalSize = 30;
}  // namespace

struct Archive::Impl {
  std::shared_ptr<const ByteSource> source;
  Directory dir;
  // Where each entry's data starts, once its local header was read (0: not yet).
  std::unique_ptr<std::atomic<uint64_t>[]> data_offsets;

  // Pass-through extraction opens each entry twice; deriving AES keys twice
  // would double the slowest part of reading an encrypted archive.
  mutable std::mutex key_mutex;
  mutable std::string key_password;
  mutable std::vector<std::shared_ptr<const AesKeys>> key_cache;

  Result<uint64_t> data_offset(size_t index) const;
  Status check_overlaps() const;
  std::shared_ptr<const AesKeys> aes_keys(size_t index, std::string_view password, uint8_t strength,
                                          const unsigned char* salt) const;
};

// Keys are cached by entry for one password at a time; another password empties the whole cache.
// The salt needs no place in the lookup because it is read from the entry itself. Returns null
// when the derivation fails.
std::shared_ptr<const AesKeys> Archive::Impl::aes_keys(size_t index, std::string_view password,
                                                       uint8_t strength, const unsigned char* salt) const {
  {
    std::lock_guard lock(key_mutex);
    if (key_password != password) {
      key_password.assign(password);
      key_cache.assign(dir.entries.size(), nullptr);
    }
    if (key_cache.size() > index && key_cache[index]) return key_cache[index];
  }
  // Derived outside the lock, so a slow derivation does not hold up other threads; two threads may
  // derive the same keys, and the later store wins.
  auto keys = std::make_shared<AesKeys>();
  if (!AesCipher::derive(password, strength, salt, *keys)) return nullptr;
  std::lock_guard lock(key_mutex);
  // Another thread may have switched passwords in the meantime; storing then would file these keys
  // under the wrong one.
  if (key_password == password && key_cache.size() > index) key_cache[index] = keys;
  return keys;
}

bool EntryInfo::is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

Archive::Archive(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Archive> Archive::open(const std::filesystem::path& path) {
  auto source = open_file_source(path);
  if (!source) return std::move(source).take_failure();
  return open(std::move(source.value()));
}

// Two directory records whose bytes overlap would hand out the same data
// twice: one file installed under two names, or the quoted headers of a zip
// bomb. Each entry spans from its local header to the end of its data, as
// unzip measures it; one whose local header cannot be read spans at least the
// header's fixed part and its data.
Status Archive::Impl::check_overlaps() const {
  struct Span {
    uint64_t start, end;
    size_t index;
  };
  const auto& entries = dir.entries;
  std::vector<Span> spans;
  spans.reserve(entries.size());
  bool ordered = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryInfo& e = entries[i];
    uint64_t start = base::add_saturating(e.local_header_offset, dir.prefix);
    // An unreadable local header is not fatal here; open_entry reports it when that entry is asked
    // for. Offsets found now are kept for later opens.
    auto data_at = data_offset(i);
    uint64_t end =
        base::add_saturating(data_at ? *data_at : base::add_saturating(start, kLocalSize), e.compressed_size);
    if (!spans.empty() && start < spans.back().start) ordered = false;
    spans.push_back({start, end, i});
  }
  if (!ordered) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  }
  size_t reaching = 0;  // the span reaching farthest so far
  for (size_t k = 1; k < spans.size(); ++k) {
    // Ends are exclusive: after a span from 0 to 100, a start of 100 passes and 99 fails.
    if (spans[k].start < spans[reaching].end) {
      size_t a = std::min(spans[k].index, spans[reaching].index);
      size_t b = std::max(spans[k].index, spans[reaching].index);
      return fail(fmt::format(fmt::runtime(msg::kOverlappingEntries), a + 1, b + 1));
    }
    if (spans[k].end > spans[reaching].end) reaching = k;
  }
  return {};
}

Result<Archive> Archive::open(std::shared_ptr<const ByteSource> source) {
  auto dir = read_directory(*source);
  if (!dir) return std::move(dir).take_failure();
  auto impl = std::make_shared<Impl>();
  impl->source = std::move(source);
  impl->dir = std::move(dir.value());
  // make_unique zeroes the slots, and check_overlaps fills them through data_offset, so they must
  // exist before it runs.
  impl->data_offsets = std::make_unique<std::atomic<uint64_t>[]>(impl->dir.entries.size());
  if (auto st = impl->check_overlaps(); !st) return std::move(st).take_failure();
  return Archive(std::move(impl));
}

size_t Archive::size() const { return impl_->dir.entries.size(); }
// at() throws on a bad index, where open_entry and read_entry return a failure.
const EntryInfo& Archive::entry(size_t index) const { return impl_->dir.entries.at(index); }
const std::vector<EntryInfo>& Archive::entries() const { return impl_->dir.entries; }
const std::string& Archive::comment() const { return impl_->dir.comment; }

std::optional<size_t> Archive::find(std::string_view name) const {
  const auto& entries = impl_->dir.entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return i;
  }
  return std::nullopt;
}

namespace {

// Format problems come before the missing password, so nobody is asked for a password to an entry
// that could not be read anyway.
Status check_openable(const EntryInfo& e, std::string_view password) {
  if (e.encryption == Encryption::unsupported) return fail(msg::kUnsupportedCipher);
  if (e.encryption == Encryption::aes &&
      (AesCipher::key_size(e.aes_strength) == 0 || (e.aes_version != 1 && e.aes_version != 2))) {
    return fail(msg::kBadAesField);
  }
  if (e.method != kMethodStored && e.method != kMethodDeflate && e.method != kMethodBzip2 &&
      e.method != kMethodZstd) {
    return fail(fmt::format(fmt::runtime(msg::kUnsupportedMethod), e.method));
  }
  if (e.encrypted() && password.empty()) return fail(msg::kPasswordRequired);
  return {};
}

// Bytes in front of the compressed data that belong to the cipher, and after it.
uint64_t cipher_head(const EntryInfo& e) {
  if (e.encryption == Encryption::traditional) return TraditionalCipher::kHeaderSize;
  if (e.encryption == Encryption::aes) return AesCipher::salt_size(e.aes_strength) + AesCipher::kVerifierSize;
  return 0;
}
uint64_t cipher_tail(const EntryInfo& e) { return e.encryption == Encryption::aes ? AesCipher::kMacSize : 0; }

}  // namespace

Result<uint64_t> Archive::Impl::data_offset(size_t index) const {
  // Relaxed order is enough: each slot stands alone, and threads that race here compute the same
  // value.
  if (uint64_t known = data_offsets[index].load(std::memory_order_relaxed)) return known;
  const EntryInfo& e = dir.entries[index];
  uint64_t header_at = e.local_header_offset + dir.prefix;
  unsigned char local[kLocalSize];
  // The first test catches a sum that wrapped past 64 bits; le32 looks at the buffer only after
  // the read succeeded.
  if (header_at < e.local_header_offset || !source->read_at(header_at, local, sizeof local).ok() ||
      le32(local) != kLocalSig) {
    return fail(msg::kBadLocalHeader);
  }
  // The name and extra field lengths come from the local header, since its extra field may differ
  // from the directory's. A header at 100 with a 5-byte name and 20 extra bytes puts the data at
  // 155.
  uint64_t data_at = header_at + kLocalSize + le16(local + 26) + le16(local + 28);
  data_offsets[index].store(data_at, std::memory_order_relaxed);
  return data_at;
}

Result<EntryReader> Archive::open_entry(size_t index, std::string_view password) const {
  if (index >= impl_->dir.entries.size()) {
    return fail(fmt::format(fmt::runtime(msg::kIndexOutOfRange), index));
  }
  const EntryInfo& e = impl_->dir.entries[index];
  if (auto st = check_openable(e, password); !st) return std::move(st).take_failure();

  const ByteSource& src = *impl_->source;
  auto data_at_read = impl_->data_offset(index);
  if (!data_at_read) return std::move(data_at_read).take_failure();
  uint64_t data_at = *data_at_read;
  uint64_t head = cipher_head(e), tail = cipher_tail(e);
  // The order keeps the subtractions from wrapping: data_at is compared with the size before it is
  // taken from it, and compressed_size must cover head and tail. With the 12-byte traditional
  // header, 12 gives an empty payload and 11 is refused.
  if (e.compressed_size < head + tail || data_at > src.size() || e.compressed_size > src.size() - data_at) {
    return fail(msg::kDataOutside);
  }
  uint64_t payload = e.compressed_size - head - tail;
  if (e.method == kMethodStored && payload != e.uncompressed_size) return fail(msg::kStoredSizeMismatch);

  auto state = std::make_unique<EntryReader::State>();
  state->source = impl_->source;
  // A bare pointer into the entry list of impl_, valid only while that Impl lives.
  state->info = &e;
  state->owner = impl_;
  state->raw_pos = data_at + head;
  state->raw_end = data_at + head + payload;

  if (e.encryption == Encryption::traditional) {
    unsigned char header[TraditionalCipher::kHeaderSize];
    if (auto st = src.read_at(data_at, header, sizeof header); !st) return std::move(st).take_failure();
    // With a trailing data descriptor the writer did not know the CRC yet and
    // checks against the modification time instead.
    auto check = static_cast<unsigned char>((e.flags & 0x0008) ? (e.dos_time >> 8) : (e.crc32 >> 24));
    // The cipher object stays in the state with its keys advanced by the 12 header bytes, which is
    // where raw_pos begins.
    if (!state->zipcrypto.emplace(password).accept_header(header, check)) return fail(msg::kWrongPassword);
  } else if (e.encryption == Encryption::aes) {
    unsigned char head_bytes[16 + AesCipher::kVerifierSize];
    size_t salt_len = AesCipher::salt_size(e.aes_strength);
    if (auto st = src.read_at(data_at, head_bytes, salt_len + AesCipher::kVerifierSize); !st) {
      return std::move(st).take_failure();
    }
    auto keys = impl_->aes_keys(index, password, e.aes_strength, head_bytes);
    if (!keys) return fail(fmt::format(fmt::runtime(msg::kCipherFailure), e.name));
    // Compared before the cipher starts, so a wrong password is told apart from a cipher failure.
    if (std::memcmp(keys->verifier(), head_bytes + salt_len, AesCipher::kVerifierSize) != 0) {
      return fail(msg::kWrongPassword);
    }
    state->aes = std::make_unique<AesCipher>();
    if (!state->aes->start(*keys)) return fail(fmt::format(fmt::runtime(msg::kCipherFailure), e.name));
    state->mac_at = state->raw_end;
  }
  return EntryReader(std::move(state));
}

Result<std::string> Archive::read_entry(size_t index, uint64_t max_size, std::string_view password) const {
  if (index >= size()) return fail(fmt::format(fmt::runtime(msg::kIndexOutOfRange), index));
  const EntryInfo& e = entry(index);
  // Checked before the string is allocated, so the declared size cannot claim more than max_size
  // bytes of memory.
  if (e.uncompressed_size > max_size) {
    return fail(fmt::format(fmt::runtime(msg::kTooLarge), e.name, max_size));
  }
  auto reader = open_entry(index, password);
  if (!reader) return std::move(reader).take_failure();
  std::string out(static_cast<size_t>(e.uncompressed_size), '\0');
  size_t got = 0;
  while (true) {
    char spare = 0;
    // The final call (with room to spare) is what checks size and CRC-32.
    bool full = got == out.size();
    // A 5-byte entry may arrive as 3 and 2; then full is true and the one-byte read returns 0. An
    // empty entry goes straight to that read.
    auto n = full ? reader->read(&spare, 1) : reader->read(out.data() + got, out.size() - got);
    if (!n) return std::move(n).take_failure();
    if (*n == 0) break;
    got += *n;
  }
  return out;
}

}  // namespace zr::zip
