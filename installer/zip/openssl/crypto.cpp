// OpenSSL 3.0 routes every hash of its PBKDF2 and HMAC through a provider
// look-up, which makes a WinZip key derivation three times slower than the
// plain SHA-1 primitives and serialises threads on its locks. With tens of
// thousands of encrypted entries that is most of an extraction, so the key
// derivation and the authentication code are built here on SHA1_*; AES itself
// stays on EVP (AES-NI).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "installer/zip/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zr::zip::crypto {

namespace {

// HMAC-SHA1 with its two keyed states kept for reuse.
class KeyedSha1 {
 public:
  KeyedSha1() = default;
  // Brings the key to one 64-byte SHA-1 block: a longer key is replaced by its 20-byte hash, a
  // shorter one keeps the zeros behind it. An empty key skips the copy, so its pointer may be
  // null.
  KeyedSha1(const unsigned char* key, size_t key_len) {
    unsigned char block[SHA_CBLOCK] = {};
    if (key_len > SHA_CBLOCK) {
      SHA1(key, key_len, block);
    } else if (key_len > 0) {
      std::memcpy(block, key, key_len);
    }
    unsigned char ipad[SHA_CBLOCK], opad[SHA_CBLOCK];
    for (size_t i = 0; i < SHA_CBLOCK; ++i) {
      ipad[i] = block[i] ^ 0x36;
      opad[i] = block[i] ^ 0x5c;
    }
    // Each pad fills exactly one block, so its compression is done here. Starting from the saved
    // states spares every later HMAC two compressions, which counts in a derivation with many
    // rounds.
    SHA1_Init(&inner_);
    SHA1_Update(&inner_, ipad, sizeof ipad);
    SHA1_Init(&outer_);
    SHA1_Update(&outer_, opad, sizeof opad);
    // The streamed message starts from the inner state, so update() can follow at once.
    running_ = inner_;
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
  }
  // The saved states are as good as the key for computing codes, so they are wiped as well.
  ~KeyedSha1() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
    OPENSSL_cleanse(&running_, sizeof running_);
  }
  KeyedSha1& operator=(const KeyedSha1&) = default;
  KeyedSha1(const KeyedSha1&) = default;

  // One whole HMAC of a short message (two pieces), from the saved states.
  void once(const unsigned char* a, size_t a_len, const unsigned char* b, size_t b_len,
            unsigned char out[SHA_DIGEST_LENGTH]) const {
    // Works on copies, which leaves the saved states ready for the next call. All input is
    // absorbed before out is written, so a may be the same buffer as out; the key derivation
    // depends on this.
    SHA_CTX c = inner_;
    SHA1_Update(&c, a, a_len);
    if (b_len) SHA1_Update(&c, b, b_len);
    SHA1_Final(out, &c);
    c = outer_;
    SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &c);
  }
  void update(const unsigned char* data, size_t length) { SHA1_Update(&running_, data, length); }
  // Ends the streamed message without setting running_ back to the inner state, so another message
  // needs a newly keyed object.
  void final(unsigned char out[SHA_DIGEST_LENGTH]) {
    SHA1_Final(out, &running_);
    SHA_CTX c = outer_;
    SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &c);
  }

 private:
  SHA_CTX inner_{}, outer_{}, running_{};
};

// Returns null for a key size other than 16, 24 or 32 bytes, and also if the fetch failed;
// AesEcb::start() turns both into false.
const EVP_CIPHER* ecb_cipher(size_t key_size) {
  // Fetched once per size: an implicit fetch per entry is a look-up under a lock.
  static EVP_CIPHER* ciphers[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
                                   EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
                                   EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)};
  switch (key_size) {
    case 16:
      return ciphers[0];
    case 24:
      return ciphers[1];
    case 32:
      return ciphers[2];
    default:
      return nullptr;
  }
}

}  // namespace

void cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

// RFC 8018.
bool pbkdf2_hmac_sha1(std::string_view password, const unsigned char* salt, std::size_t salt_size,
                      unsigned rounds, unsigned char* out, std::size_t out_size) {
  KeyedSha1 prf(reinterpret_cast<const unsigned char*>(password.data()), password.size());
  // Every block gives 20 bytes and is numbered from 1, as the standard demands. A request for 66
  // bytes runs four blocks and uses only 6 bytes of the last.
  for (uint32_t block = 1; out_size > 0; ++block) {
    // The block number is hashed in big-endian order, unlike the little-endian fields of zip.
    const unsigned char index[4] = {
        static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
        static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    unsigned char u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
    prf.once(salt, salt_size, index, sizeof index, u);
    std::memcpy(t, u, sizeof t);
    // Starts at 1 because the first round was computed above. Each further round hashes the
    // previous result in place and xors it into t.
    for (unsigned round = 1; round < rounds; ++round) {
      prf.once(u, sizeof u, nullptr, 0, u);
      for (size_t k = 0; k < sizeof t; ++k) t[k] ^= u[k];
    }
    size_t n = std::min(out_size, sizeof t);
    std::memcpy(out, t, n);
    out += n;
    out_size -= n;
    // These hold derived key material, so they are wiped in every block.
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
  }
  return true;
}

bool sha256(std::string_view data, unsigned char out[kSha256Size]) {
  unsigned int length = kSha256Size;
  return EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) == 1;
}

struct Sha256::Impl {
  EVP_MD_CTX* digest = nullptr;
  // Freeing a null context does nothing, so an allocation that failed in start() needs no special
  // case.
  ~Impl() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256() = default;
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

// Replaces any earlier context, so one object can hash several messages in turn. Until it has been
// called, and after the object is moved from, update() and finish() return false.
bool Sha256::start() {
  impl_ = std::make_unique<Impl>();
  impl_->digest = EVP_MD_CTX_new();
  return impl_->digest && EVP_DigestInit_ex(impl_->digest, EVP_sha256(), nullptr) == 1;
}

bool Sha256::update(const unsigned char* data, std::size_t size) {
  if (!impl_ || !impl_->digest) return false;
  return EVP_DigestUpdate(impl_->digest, data, size) == 1;
}

// Closes the context; start() must come before any further data.
bool Sha256::finish(unsigned char out[kSha256Size]) {
  if (!impl_ || !impl_->digest) return false;
  unsigned int length = kSha256Size;
  return EVP_DigestFinal_ex(impl_->digest, out, &length) == 1 && length == kSha256Size;
}

struct HmacSha1::Impl {
  KeyedSha1 state;
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

bool HmacSha1::start(const unsigned char* key, std::size_t key_size) {
  // The temporary keyed states made here wipe themselves when they are destroyed.
  impl_ = std::make_unique<Impl>(Impl{KeyedSha1(key, key_size)});
  return true;
}

bool HmacSha1::update(const unsigned char* data, std::size_t size) {
  if (!impl_) return false;
  impl_->state.update(data, size);
  return true;
}

bool HmacSha1::finish(unsigned char out[kSha1Size]) {
  if (!impl_) return false;
  impl_->state.final(out);
  return true;
}

struct AesEcb::Impl {
  EVP_CIPHER_CTX* cipher = nullptr;
  ~Impl() { EVP_CIPHER_CTX_free(cipher); }
};

AesEcb::AesEcb() = default;
AesEcb::~AesEcb() = default;
AesEcb::AesEcb(AesEcb&&) noexcept = default;
AesEcb& AesEcb::operator=(AesEcb&&) noexcept = default;

bool AesEcb::start(const unsigned char* key, std::size_t key_size) {
  const EVP_CIPHER* kind = ecb_cipher(key_size);
  // Checked before impl_ is replaced, so an unsupported key size leaves an earlier key in place.
  if (!kind) return false;
  impl_ = std::make_unique<Impl>();
  impl_->cipher = EVP_CIPHER_CTX_new();
  if (!impl_->cipher || EVP_EncryptInit_ex2(impl_->cipher, kind, key, nullptr, nullptr) != 1) return false;
  EVP_CIPHER_CTX_set_padding(impl_->cipher, 0);
  return true;
}

// The cipher context stays keyed, so it can be called repeatedly after one start(). The size must
// fit in an int, the length type of EVP.
bool AesEcb::encrypt(const unsigned char* in, unsigned char* out, std::size_t size) {
  if (!impl_ || !impl_->cipher) return false;
  int out_len = 0;
  if (EVP_EncryptUpdate(impl_->cipher, out, &out_len, in, static_cast<int>(size)) != 1) return false;
  // A size that isn't a multiple of 16 shows up here: 20 bytes in give only 16 out, the other 4
  // stay in the context, and the call returns false.
  return out_len == static_cast<int>(size);
}

}  // namespace zr::zip::crypto
