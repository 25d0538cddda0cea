#include "installer/zip/aes_cipher.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstring>

namespace zr::zip {

namespace {
constexpr size_t kBlock = 16;
constexpr size_t kBatchBlocks = 512;  // keystream made 8 KiB at a time

// Fetched once: a provider lookup per entry would cost more than small entries.
EVP_MAC* hmac_algorithm() {
  static EVP_MAC* algo = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return algo;
}
}  // namespace

struct AesCipher::Impl {
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC_CTX* mac = nullptr;
  std::array<unsigned char, kBlock> counter{};
  std::array<unsigned char, kBlock * kBatchBlocks> counters{};
  std::array<unsigned char, kBlock * kBatchBlocks> keystream{};
  size_t keystream_pos = keystream.size();

  ~Impl() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac);
  }

  void next_counter() {
    for (auto& b : counter) {
      if (++b != 0) break;
    }
  }

  bool refill() {
    for (size_t i = 0; i < kBatchBlocks; ++i) {
      next_counter();
      std::memcpy(counters.data() + i * kBlock, counter.data(), kBlock);
    }
    int out_len = 0;
    if (EVP_EncryptUpdate(cipher, keystream.data(), &out_len, counters.data(),
                          static_cast<int>(counters.size())) != 1) {
      return false;
    }
    keystream_pos = 0;
    return out_len == static_cast<int>(keystream.size());
  }
};

size_t AesCipher::salt_size(uint8_t strength) { return strength >= 1 && strength <= 3 ? 4u + 4u * strength : 0; }
size_t AesCipher::key_size(uint8_t strength) { return strength >= 1 && strength <= 3 ? 8u + 8u * strength : 0; }

AesCipher::AesCipher() : impl_(std::make_unique<Impl>()) {}
AesCipher::~AesCipher() = default;
AesCipher::AesCipher(AesCipher&&) noexcept = default;
AesCipher& AesCipher::operator=(AesCipher&&) noexcept = default;

AesKeys::~AesKeys() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

const unsigned char* AesKeys::verifier() const { return bytes.data() + 2 * AesCipher::key_size(strength); }

bool AesCipher::derive(std::string_view password, uint8_t strength, const unsigned char* salt,
                       AesKeys& keys) {
  size_t key_len = key_size(strength);
  if (key_len == 0) return false;
  keys.strength = strength;
  return PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                                static_cast<int>(salt_size(strength)), 1000,
                                static_cast<int>(2 * key_len + kVerifierSize), keys.bytes.data()) == 1;
}

bool AesCipher::start(const AesKeys& keys) {
  size_t key_len = key_size(keys.strength);
  if (key_len == 0) return false;
  const EVP_CIPHER* kind = keys.strength == 1   ? EVP_aes_128_ecb()
                           : keys.strength == 2 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  impl_->cipher = EVP_CIPHER_CTX_new();
  if (!impl_->cipher || EVP_EncryptInit_ex(impl_->cipher, kind, nullptr, keys.bytes.data(), nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(impl_->cipher, 0);
  EVP_MAC* algo = hmac_algorithm();
  impl_->mac = algo ? EVP_MAC_CTX_new(algo) : nullptr;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  return impl_->mac && EVP_MAC_init(impl_->mac, keys.bytes.data() + key_len, key_len, params) == 1;
}

bool AesCipher::apply_keystream(unsigned char* data, size_t length) {
  Impl& s = *impl_;
  while (length > 0) {
    if (s.keystream_pos == s.keystream.size() && !s.refill()) return false;
    size_t n = std::min(length, s.keystream.size() - s.keystream_pos);
    const unsigned char* ks = s.keystream.data() + s.keystream_pos;
    for (size_t i = 0; i < n; ++i) data[i] ^= ks[i];
    data += n;
    length -= n;
    s.keystream_pos += n;
  }
  return true;
}

bool AesCipher::decrypt(unsigned char* data, size_t length) {
  if (!impl_->mac || EVP_MAC_update(impl_->mac, data, length) != 1) return false;
  return apply_keystream(data, length);
}

bool AesCipher::encrypt(unsigned char* data, size_t length) {
  if (!apply_keystream(data, length)) return false;
  return impl_->mac && EVP_MAC_update(impl_->mac, data, length) == 1;
}

bool AesCipher::finish(unsigned char mac[kMacSize]) {
  unsigned char full[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (!impl_->mac || EVP_MAC_final(impl_->mac, full, &len, sizeof full) != 1 || len < kMacSize) {
    return false;
  }
  std::memcpy(mac, full, kMacSize);
  return true;
}

}  // namespace zr::zip
