#pragma once
// WinZip AES: PBKDF2-HMAC-SHA1 (1000 rounds) key derivation with a 2-byte
// password verifier, AES in CTR mode with a little-endian counter starting at 1,
// and HMAC-SHA1 over the ciphertext, truncated to 10 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zr::zip {

// Key material derived from a password and an entry's salt: encryption key,
// authentication key, verifier. Deriving is the slow part (2,000+ hash rounds).
struct AesKeys {
  uint8_t strength = 0;
  std::array<unsigned char, 2 * 32 + 2> bytes{};
  const unsigned char* verifier() const;
  ~AesKeys();
};

class AesCipher {
 public:
  static constexpr size_t kVerifierSize = 2;
  static constexpr size_t kMacSize = 10;
  // Strength 1, 2, 3 = AES-128, 192, 256; 0 for any other value.
  static size_t salt_size(uint8_t strength);
  static size_t key_size(uint8_t strength);

  AesCipher();
  ~AesCipher();
  AesCipher(AesCipher&&) noexcept;
  AesCipher& operator=(AesCipher&&) noexcept;

  // False only when the cryptographic library fails or the strength is unknown.
  static bool derive(std::string_view password, uint8_t strength, const unsigned char* salt, AesKeys& keys);
  // Sets the cipher up from derived keys.
  bool start(const AesKeys& keys);
  // Authenticates then decrypts, in place.
  bool decrypt(unsigned char* data, size_t length);
  // Encrypts then authenticates, in place (the fixture writer of the tests).
  bool encrypt(unsigned char* data, size_t length);
  // The 10-byte authentication code of everything processed so far.
  bool finish(unsigned char mac[kMacSize]);

 private:
  bool apply_keystream(unsigned char* data, size_t length);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::zip
