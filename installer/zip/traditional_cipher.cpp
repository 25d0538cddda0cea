/*
 * XORs each byte with a keystream byte drawn from k2_, then feeds the plaintext byte back into all
 * three keys. The password is mixed in first, then the header, then the data, so an object serves
 * one pass over one entry, in order.
 */
#include "installer/zip/traditional_cipher.h"

#include <array>

namespace zr::zip {
namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr auto kCrcTable = make_crc_table();

inline uint32_t crc_byte(uint32_t crc, unsigned char b) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

TraditionalCipher::TraditionalCipher(std::string_view password) {
  for (char c : password) update(static_cast<unsigned char>(c));
}

inline void TraditionalCipher::update(unsigned char plain) {
  k0_ = crc_byte(k0_, plain);
  k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
  k2_ = crc_byte(k2_, static_cast<unsigned char>(k1_ >> 24));
}

inline unsigned char TraditionalCipher::stream_byte() const {
  // At 16 bits, t * (t ^ 1) stays below 2^32 and cannot wrap.
  uint32_t t = (k2_ | 2) & 0xFFFF;
  return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

bool TraditionalCipher::accept_header(unsigned char* header, unsigned char check) {
  decrypt(header, kHeaderSize);
  return header[kHeaderSize - 1] == check;
}

void TraditionalCipher::decrypt(unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The keystream byte must be taken before update() moves the keys, and update() needs the
    // plaintext, not the stored byte.
    unsigned char plain = data[i] ^ stream_byte();
    update(plain);
    data[i] = plain;
  }
}

void TraditionalCipher::encrypt(unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char plain = data[i];
    data[i] = plain ^ stream_byte();
    update(plain);
  }
}

}  // namespace zr::zip
