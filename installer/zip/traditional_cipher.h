#pragma once
// The traditional PKWARE stream cipher ("ZipCrypto").
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zr::zip {

class TraditionalCipher {
 public:
  static constexpr size_t kHeaderSize = 12;

  explicit TraditionalCipher(std::string_view password);
  // Decrypts the 12-byte header and compares its last byte with `check`;
  // a wrong password passes this test once in 256 tries.
  bool accept_header(unsigned char* header, unsigned char check);
  void decrypt(unsigned char* data, size_t length);
  // Encrypts (the fixture writer of the tests uses this).
  void encrypt(unsigned char* data, size_t length);

 private:
  void update(unsigned char plain);
  unsigned char stream_byte() const;
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

}  // namespace zr::zip
