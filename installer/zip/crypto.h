#pragma once
// The primitives of WinZip AES, and the SHA-256 that names the download
// cache's folders and tells the pack's installed files apart, from the system's cryptographic library:
// OpenSSL on Linux, CNG (bcrypt) on Windows.
#include <cstddef>
#include <memory>
#include <string_view>

namespace zr::zip::crypto {

inline constexpr std::size_t kSha1Size = 20;
inline constexpr std::size_t kSha256Size = 32;

// Overwrites secrets in a way the compiler keeps.
void cleanse(void* data, std::size_t size);

// PBKDF2 with HMAC-SHA1. False when the library fails.
bool pbkdf2_hmac_sha1(std::string_view password, const unsigned char* salt, std::size_t salt_size,
                      unsigned rounds, unsigned char* out, std::size_t out_size);

// The SHA-256 of `data`. False when the library fails.
bool sha256(std::string_view data, unsigned char out[kSha256Size]);

// SHA-256 over a stream of data.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  bool start();
  bool update(const unsigned char* data, std::size_t size);
  bool finish(unsigned char out[kSha256Size]);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// HMAC-SHA1 over a stream of data.
class HmacSha1 {
 public:
  HmacSha1();
  ~HmacSha1();
  HmacSha1(HmacSha1&&) noexcept;
  HmacSha1& operator=(HmacSha1&&) noexcept;
  bool start(const unsigned char* key, std::size_t key_size);
  bool update(const unsigned char* data, std::size_t size);
  bool finish(unsigned char out[kSha1Size]);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// AES (128, 192 or 256 by the key's size) on whole 16-byte blocks, no chaining.
class AesEcb {
 public:
  AesEcb();
  ~AesEcb();
  AesEcb(AesEcb&&) noexcept;
  AesEcb& operator=(AesEcb&&) noexcept;
  bool start(const unsigned char* key, std::size_t key_size);
  bool encrypt(const unsigned char* in, unsigned char* out, std::size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::zip::crypto
