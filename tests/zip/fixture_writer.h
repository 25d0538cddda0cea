/*
 * Builds ZIP archives byte by byte in memory, so that a test can ask for false header values and
 * unusual combinations. Each entry is compressed, then encrypted, then written as local header,
 * name, extra field and payload. Meanwhile its central directory record collects in a second
 * string, which is appended after the last entry and followed by the end records. The CRC-32,
 * sizes and offset come from the real data unless an entry overrides them, and nothing checks that
 * the result makes sense.
 */
#pragma once
// A small zip writer for tests: the kinds of archive `zip` and `7z` cannot
// make here (Zstandard, AE-1, encrypted bzip2/zstd, ZIP64, lying headers).
#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/zip/aes_cipher.h"
#include "installer/zip/traditional_cipher.h"

namespace zr::testing {

enum class FixtureCipher { none, traditional, aes };

// With the defaults this is a plain deflate entry. The CRC-32 and size overrides go into the local
// header or data descriptor as well as the central directory, while offset_override changes the
// central record alone. None of them changes how many payload bytes are written.
struct FixtureEntry {
  std::string name;
  std::string data;
  uint16_t method = 8;  // 0 stored, 8 deflate, 12 bzip2, 93 zstd; others are written as stored bytes
  FixtureCipher cipher = FixtureCipher::none;
  uint8_t aes_strength = 3;
  uint16_t aes_version = 2;
  std::string password;
  std::string verifier_password;  // AES: the verifier made from another password
  bool utf8_flag = false;
  uint16_t made_by = 0x031E;  // version made by: Unix, 3.0
  bool data_descriptor = false;
  bool zip64 = false;
  std::optional<uint32_t> crc_override;
  std::optional<uint64_t> usize_override;
  std::optional<uint64_t> csize_override;   // the central directory's claim
  std::optional<uint64_t> offset_override;  // the central directory's claim of where the local header is
  std::string extra;                        // appended to the central directory's extra field
  bool extra_in_local = false;              // and to the local header's
  // Still encrypted when a cipher is set; `data` goes on supplying the CRC-32 and the uncompressed
  // size.
  std::optional<std::string> packed;        // the compressed bytes to write instead of compressing `data`
};

struct FixtureOptions {
  std::string comment;
  // Offsets in the records do not count these bytes, so a reader has to work out the shift itself.
  std::string prefix;      // bytes in front of the archive (a self-extractor stub)
  bool zip64_end = false;  // write the ZIP64 end record and locator
};

namespace fixture_detail {

// Little-endian, as ZIP wants: 0x6A21 is written as 21 6A. Bits above the low 16 are dropped.
inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v));
  put32(s, static_cast<uint32_t>(v >> 32));
}

inline std::string compress(uint16_t method, const std::string& data) {
  if (method == 8) {
    z_stream z{};
    // Negative window bits give raw deflate without the zlib header and trailer, which is what a
    // ZIP entry holds.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  if (method == 12) {
    // Room for input that grows: 1% plus 600 bytes, so 300,000 bytes get a 303,600-byte buffer.
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto len = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK) {
      throw std::runtime_error("bzip2 compression failed");
    }
    out.resize(len);
    return out;
  }
  if (method == 93) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    size_t len = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(len)) throw std::runtime_error("zstd compression failed");
    out.resize(len);
    return out;
  }
  // Method 0 and unknown methods alike: the bytes go in as they are, under the method number the
  // entry claims.
  return data;
}

inline uint32_t crc_of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Encrypts the compressed payload; returns it with the cipher's header and trailer.
inline std::string encrypt(const FixtureEntry& e, std::string payload, uint32_t crc, uint16_t dos_time) {
  auto* bytes = reinterpret_cast<unsigned char*>(payload.data());
  if (e.cipher == FixtureCipher::traditional) {
    zip::TraditionalCipher cipher(e.password);
    // Eleven fixed bytes and a check byte that lets a reader spot a wrong password. The check byte
    // is the CRC-32's top byte or, with a data descriptor, the time's (0x6A for 0x6A21), as the
    // local header then has no CRC. The header is encrypted first because the cipher's state runs
    // on into the payload.
    std::string header = "0123456789a";
    header += static_cast<char>(e.data_descriptor ? (dos_time >> 8) : (crc >> 24));
    cipher.encrypt(reinterpret_cast<unsigned char*>(header.data()), header.size());
    cipher.encrypt(bytes, payload.size());
    return header + payload;
  }
  if (e.cipher == FixtureCipher::aes) {
    std::string salt(zip::AesCipher::salt_size(e.aes_strength), '\0');
    // A fixed salt (5A, 61, 68, ...) keeps the archive the same on every run.
    for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<char>(0x5A + 7 * i);
    const auto* salt_bytes = reinterpret_cast<const unsigned char*>(salt.data());
    zip::AesKeys keys, verifier_keys;
    zip::AesCipher::derive(e.password, e.aes_strength, salt_bytes, keys);
    // The payload key comes from `password`; with verifier_password set, only the two verifier
    // bytes come from the other one. That password then passes the check at opening but cannot
    // decrypt the data.
    const zip::AesKeys* verifier_from = &keys;
    if (!e.verifier_password.empty()) {
      zip::AesCipher::derive(e.verifier_password, e.aes_strength, salt_bytes, verifier_keys);
      verifier_from = &verifier_keys;
    }
    zip::AesCipher cipher;
    cipher.start(keys);
    cipher.encrypt(bytes, payload.size());
    unsigned char mac[zip::AesCipher::kMacSize];
    cipher.finish(mac);
    return salt + std::string(reinterpret_cast<const char*>(verifier_from->verifier()), 2) + payload +
           std::string(reinterpret_cast<const char*>(mac), sizeof mac);
  }
  return payload;
}

}  // namespace fixture_detail

// Builds a whole archive in memory.
inline std::string write_fixture_zip(const std::vector<FixtureEntry>& entries,
                                     const FixtureOptions& options = {}) {
  using namespace fixture_detail;
  constexpr uint16_t kTime = 0x6A21, kDate = 0x5A8F;
  std::string out = options.prefix;
  std::string central;
  for (const auto& e : entries) {
    uint64_t offset = e.offset_override.value_or(out.size() - options.prefix.size());
    uint32_t crc = e.crc_override.value_or(crc_of(e.data));
    std::string payload = encrypt(e, e.packed ? *e.packed : compress(e.method, e.data), crc, kTime);
    uint64_t usize = e.usize_override.value_or(e.data.size());
    uint64_t csize = e.csize_override.value_or(payload.size());
    uint16_t flags = static_cast<uint16_t>((e.cipher != FixtureCipher::none ? 1 : 0) |
                                           (e.data_descriptor ? 8 : 0) | (e.utf8_flag ? 0x800 : 0));
    bool aes = e.cipher == FixtureCipher::aes;
    // AES entries claim method 99 and keep the real method in the 0x9901 extra field. AE-2 writes
    // a zero CRC-32 and leaves the check to the authentication code; AE-1 keeps the CRC.
    uint16_t method = aes ? 99 : e.method;
    uint32_t stored_crc = aes && e.aes_version == 2 ? 0 : crc;
    std::string aes_extra;
    if (aes) {
      put16(aes_extra, 0x9901);
      put16(aes_extra, 7);
      put16(aes_extra, e.aes_version);
      aes_extra += "AE";
      aes_extra += static_cast<char>(e.aes_strength);
      put16(aes_extra, e.method);
    }
    std::string local_extra = aes_extra + (e.extra_in_local ? e.extra : ""), central_extra;
    // Three 8-byte values, 24 bytes, in the fixed order size, compressed size, offset. They stand
    // in for the 0xFFFFFFFF markers written to the central record below.
    if (e.zip64) {
      put16(central_extra, 0x0001);
      put16(central_extra, 24);
      put64(central_extra, usize);
      put64(central_extra, csize);
      put64(central_extra, offset);
    }
    central_extra += aes_extra + e.extra;

    std::string local;
    put32(local, 0x04034b50);
    put16(local, e.zip64 ? 45 : 20);
    put16(local, flags);
    put16(local, method);
    put16(local, kTime);
    put16(local, kDate);
    // With a data descriptor the real values follow the payload instead, and flag bit 3 says so.
    put32(local, e.data_descriptor ? 0 : stored_crc);
    put32(local, e.data_descriptor ? 0 : static_cast<uint32_t>(csize));
    put32(local, e.data_descriptor ? 0 : static_cast<uint32_t>(usize));
    put16(local, static_cast<uint32_t>(e.name.size()));
    put16(local, static_cast<uint32_t>(local_extra.size()));
    out.append(local).append(e.name).append(local_extra).append(payload);
    if (e.data_descriptor) {
      put32(out, 0x08074b50);
      put32(out, stored_crc);
      put32(out, static_cast<uint32_t>(csize));
      put32(out, static_cast<uint32_t>(usize));
    }

    put32(central, 0x02014b50);
    put16(central, e.made_by);
    put16(central, e.zip64 ? 45 : 20);
    put16(central, flags);
    put16(central, method);
    put16(central, kTime);
    put16(central, kDate);
    put32(central, stored_crc);
    put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(csize));
    put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(usize));
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, static_cast<uint32_t>(central_extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // Unix mode in the upper half: a regular file, rw-r--r--.
    put32(central, 0100644u << 16);
    put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
    central += e.name + central_extra;
  }
  // Taken before the directory is appended, and without the prefix like the entry offsets.
  uint64_t cd_offset = out.size() - options.prefix.size();
  out += central;
  if (options.zip64_end) {
    uint64_t end64 = out.size() - options.prefix.size();
    put32(out, 0x06064b50);
    // Size of the 56-byte record without its first 12 bytes (signature and this field).
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, cd_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xFFFF and 0xFFFFFFFF send the reader to the ZIP64 record for the real values.
  uint32_t count = options.zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size());
  put16(out, count);
  put16(out, count);
  put32(out, options.zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
  put32(out, options.zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(cd_offset));
  put16(out, static_cast<uint32_t>(options.comment.size()));
  out += options.comment;
  return out;
}

}  // namespace zr::testing
