// Windows' own CNG: no OpenSSL in the Windows build.
#include "platform/windows/windows_api.h"
// bcrypt.h needs the NTSTATUS of windows.h first.
#include <bcrypt.h>

#include <vector>

#include "installer/zip/crypto.h"

namespace zr::zip::crypto {

namespace {

// Success and informational codes are zero or positive; warnings and errors have the top bit set
// and so are negative.
bool ok(NTSTATUS status) { return status >= 0; }

// Opened once: opening a provider is the slow part of CNG.
BCRYPT_ALG_HANDLE hmac_sha1_provider() {
  // The language runs this initializer once, even with several threads arriving together. A
  // failure is kept as null as well, so later calls fail without another try.
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    // The HMAC flag makes hashes from this provider take a key; both the PBKDF2 derivation and
    // HmacSha1 depend on it.
    if (!ok(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      h = nullptr;
    return h;
  }();
  return handle;
}

// Opened without the HMAC flag, so its hashes are plain ones that take no key.
BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!ok(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return handle;
}

BCRYPT_ALG_HANDLE aes_ecb_provider() {
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!ok(BCryptOpenAlgorithmProvider(&h, BCRYPT_AES_ALGORITHM, nullptr, 0)))
      return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
    // An array rather than a pointer, so that sizeof gives the byte length of the whole string
    // with its terminator.
    wchar_t mode[] = BCRYPT_CHAIN_MODE_ECB;
    // Keys take the chaining mode from their provider, so it is set before the handle is handed
    // out. CNG's default for AES is CBC, which would chain the counter blocks together and give a
    // wrong keystream.
    if (!ok(BCryptSetProperty(h, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode), sizeof mode, 0))) {
      BCryptCloseAlgorithmProvider(h, 0);
      return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
    }
    return h;
  }();
  return handle;
}

}  // namespace

// Unlike a plain memset, this is not dropped by the optimizer when the memory is not read again.
void cleanse(void* data, std::size_t size) { SecureZeroMemory(data, size); }

bool pbkdf2_hmac_sha1(std::string_view password, const unsigned char* salt, std::size_t salt_size,
                      unsigned rounds, unsigned char* out, std::size_t out_size) {
  BCRYPT_ALG_HANDLE alg = hmac_sha1_provider();
  if (!alg) return false;
  // CNG takes no null key: an empty password is one byte of storage with length 0.
  unsigned char empty = 0;
  auto* key = password.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  return ok(BCryptDeriveKeyPBKDF2(alg, key, static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
                                  static_cast<ULONG>(salt_size), rounds, out, static_cast<ULONG>(out_size),
                                  0));
}

bool sha256(std::string_view data, unsigned char out[kSha256Size]) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!ok(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = ok(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  if (done) {
    done = ok(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                             static_cast<ULONG>(data.size()), 0)) &&
           ok(BCryptFinishHash(hash, out, static_cast<ULONG>(kSha256Size), 0));
    // Reached whether or not hashing worked, and before the provider the hash was made from is
    // closed.
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done;
}

// Owns the hash handle, which stays null when creation fails; update and finish test for that and
// return false.
struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Impl() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() = default;
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

bool Sha256::start() {
  BCRYPT_ALG_HANDLE alg = sha256_provider();
  if (!alg) return false;
  // Replacing the Impl destroys an earlier hash, so start also begins a new digest on a used
  // object.
  impl_ = std::make_unique<Impl>();
  // With no buffer given for the hash object, CNG allocates and frees that memory itself.
  return ok(BCryptCreateHash(alg, &impl_->hash, nullptr, 0, nullptr, 0, 0));
}

bool Sha256::update(const unsigned char* data, std::size_t size) {
  if (!impl_ || !impl_->hash) return false;
  // An empty piece succeeds without reaching CNG, so its data pointer does not matter.
  return size == 0 || ok(BCryptHashData(impl_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0));
}

bool Sha256::finish(unsigned char out[kSha256Size]) {
  if (!impl_ || !impl_->hash) return false;
  // The hash was not created as reusable, so after this it takes no more data until start makes a
  // new one.
  return ok(BCryptFinishHash(impl_->hash, out, static_cast<ULONG>(kSha256Size), 0));
}

struct HmacSha1::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Impl() {
    if (hash) BCryptDestroyHash(hash);
  }
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

bool HmacSha1::start(const unsigned char* key, std::size_t key_size) {
  BCRYPT_ALG_HANDLE alg = hmac_sha1_provider();
  if (!alg) return false;
  impl_ = std::make_unique<Impl>();
  unsigned char empty = 0;
  auto* secret = key_size == 0 ? &empty : const_cast<PUCHAR>(key);
  // The secret is bound to the hash here, so update and finish need no key.
  return ok(BCryptCreateHash(alg, &impl_->hash, nullptr, 0, secret, static_cast<ULONG>(key_size), 0));
}

bool HmacSha1::update(const unsigned char* data, std::size_t size) {
  if (!impl_ || !impl_->hash) return false;
  return size == 0 || ok(BCryptHashData(impl_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0));
}

bool HmacSha1::finish(unsigned char out[kSha1Size]) {
  if (!impl_ || !impl_->hash) return false;
  return ok(BCryptFinishHash(impl_->hash, out, static_cast<ULONG>(kSha1Size), 0));
}

struct AesEcb::Impl {
  BCRYPT_KEY_HANDLE key = nullptr;
  ~Impl() {
    if (key) BCryptDestroyKey(key);
  }
};

AesEcb::AesEcb() = default;
AesEcb::~AesEcb() = default;
AesEcb::AesEcb(AesEcb&&) noexcept = default;
AesEcb& AesEcb::operator=(AesEcb&&) noexcept = default;

bool AesEcb::start(const unsigned char* key, std::size_t key_size) {
  BCRYPT_ALG_HANDLE alg = aes_ecb_provider();
  // The three AES key lengths, for AES-128, 192 and 256; other lengths are refused before a
  // previous key is dropped.
  if (!alg || (key_size != 16 && key_size != 24 && key_size != 32)) return false;
  impl_ = std::make_unique<Impl>();
  return ok(BCryptGenerateSymmetricKey(alg, &impl_->key, nullptr, 0, const_cast<PUCHAR>(key),
                                       static_cast<ULONG>(key_size), 0));
}

bool AesEcb::encrypt(const unsigned char* in, unsigned char* out, std::size_t size) {
  if (!impl_ || !impl_->key) return false;
  ULONG written = 0;
  // There is no IV and no padding flag, so the size must be a multiple of 16. ECB encrypts each
  // block on its own, which lets AesCipher turn 512 counters into keystream with one call.
  if (!ok(BCryptEncrypt(impl_->key, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr, nullptr, 0,
                        out, static_cast<ULONG>(size), &written, 0))) {
    return false;
  }
  // Without padding the output is as long as the input, so another count means failure.
  return written == size;
}

}  // namespace zr::zip::crypto
