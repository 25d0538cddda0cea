// OpenSSL 3.0 routes every hash of its PBKDF2 and HMAC through a provider
// look-up, which makes a WinZip key derivation three times slower than the
// plain SHA-1 primitives and serialises threads on its locks. With tens of
// thousands of encrypted entries that is most of an extraction, so the key
// derivation and the authentication code are built here on SHA1_*; AES itself
// stays on EVP (AES-NI).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "installer/zip/aes_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>

namespace zr::zip {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kBatchBlocks = 512;  // keystream made 8 KiB at a time
constexpr int kRounds = 1000;

// HMAC-SHA1 with its two keyed states kept for reuse.
class HmacSha1 {
 public:
  HmacSha1() = default;
  HmacSha1(const unsigned char* key, size_t key_len) {
    unsigned char block[SHA_CBLOCK] = {};
    if (key_len > SHA_CBLOCK) {
      SHA1(key, key_len, block);
    } else {
      std::memcpy(block, key, key_len);
    }
    unsigned char ipad[SHA_CBLOCK], opad[SHA_CBLOCK];
    for (size_t i = 0; i < SHA_CBLOCK; ++i) {
      ipad[i] = block[i] ^ 0x36;
      opad[i] = block[i] ^ 0x5c;
    }
    SHA1_Init(&inner_);
    SHA1_Update(&inner_, ipad, sizeof ipad);
    SHA1_Init(&outer_);
    SHA1_Update(&outer_, opad, sizeof opad);
    running_ = inner_;
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
  }
  ~HmacSha1() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
    OPENSSL_cleanse(&running_, sizeof running_);
  }
  HmacSha1& operator=(const HmacSha1&) = default;
  HmacSha1(const HmacSha1&) = default;

  // One whole HMAC of a short message (two pieces), from the saved states.
  void once(const unsigned char* a, size_t a_len, const unsigned char* b, size_t b_len,
            unsigned char out[SHA_DIGEST_LENGTH]) const {
    SHA_CTX c = inner_;
    SHA1_Update(&c, a, a_len);
    if (b_len) SHA1_Update(&c, b, b_len);
    SHA1_Final(out, &c);
    c = outer_;
    SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &c);
  }
  void update(const unsigned char* data, size_t length) { SHA1_Update(&running_, data, length); }
  void final(unsigned char out[SHA_DIGEST_LENGTH]) {
    SHA1_Final(out, &running_);
    SHA_CTX c = outer_;
    SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &c);
  }

 private:
  SHA_CTX inner_{}, outer_{}, running_{};
};

// PBKDF2-HMAC-SHA1 (RFC 8018).
void pbkdf2_sha1(std::string_view password, const unsigned char* salt, size_t salt_len, unsigned char* out,
                 size_t out_len) {
  HmacSha1 prf(reinterpret_cast<const unsigned char*>(password.data()), password.size());
  for (uint32_t block = 1; out_len > 0; ++block) {
    const unsigned char index[4] = {static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
                                    static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    unsigned char u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
    prf.once(salt, salt_len, index, sizeof index, u);
    std::memcpy(t, u, sizeof t);
    for (int round = 1; round < kRounds; ++round) {
      prf.once(u, sizeof u, nullptr, 0, u);
      for (size_t k = 0; k < sizeof t; ++k) t[k] ^= u[k];
    }
    size_t n = std::min(out_len, sizeof t);
    std::memcpy(out, t, n);
    out += n;
    out_len -= n;
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
  }
}

// Fetched once per strength: an implicit fetch per entry is a look-up under a lock.
const EVP_CIPHER* ecb_cipher(uint8_t strength) {
  static EVP_CIPHER* ciphers[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
                                   EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
                                   EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)};
  return strength >= 1 && strength <= 3 ? ciphers[strength - 1] : nullptr;
}

}  // namespace

struct AesCipher::Impl {
  EVP_CIPHER_CTX* cipher = nullptr;
  HmacSha1 mac;
  bool ready = false;
  std::array<unsigned char, kBlock> counter{};
  std::array<unsigned char, kBlock * kBatchBlocks> counters;
  std::array<unsigned char, kBlock * kBatchBlocks> keystream;
  size_t keystream_pos = keystream.size();

  ~Impl() { EVP_CIPHER_CTX_free(cipher); }

  // The counter is a little-endian number over the whole block, from 1.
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
    if (EVP_EncryptUpdate(cipher, keystream.data(), &out_len, counters.data(), static_cast<int>(counters.size())) != 1) {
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

bool AesCipher::derive(std::string_view password, uint8_t strength, const unsigned char* salt, AesKeys& keys) {
  size_t key_len = key_size(strength);
  if (key_len == 0) return false;
  keys.strength = strength;
  pbkdf2_sha1(password, salt, salt_size(strength), keys.bytes.data(), 2 * key_len + kVerifierSize);
  return true;
}

bool AesCipher::start(const AesKeys& keys) {
  size_t key_len = key_size(keys.strength);
  const EVP_CIPHER* kind = ecb_cipher(keys.strength);
  if (key_len == 0 || !kind) return false;
  impl_->cipher = EVP_CIPHER_CTX_new();
  if (!impl_->cipher || EVP_EncryptInit_ex2(impl_->cipher, kind, keys.bytes.data(), nullptr, nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(impl_->cipher, 0);
  impl_->mac = HmacSha1(keys.bytes.data() + key_len, key_len);
  impl_->ready = true;
  return true;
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
  if (!impl_->ready) return false;
  impl_->mac.update(data, length);
  return apply_keystream(data, length);
}

bool AesCipher::encrypt(unsigned char* data, size_t length) {
  if (!impl_->ready || !apply_keystream(data, length)) return false;
  impl_->mac.update(data, length);
  return true;
}

bool AesCipher::finish(unsigned char mac[kMacSize]) {
  if (!impl_->ready) return false;
  unsigned char full[SHA_DIGEST_LENGTH];
  impl_->mac.final(full);
  std::memcpy(mac, full, kMacSize);
  return true;
}

}  // namespace zr::zip
