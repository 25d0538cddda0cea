/*
 * Derives keys from a password and salt, then runs AES in counter mode and a running HMAC-SHA1
 * over one stream of bytes. A caller derives the keys, starts the cipher, passes the data through
 * decrypt or encrypt in pieces of any length and ends with finish. The counter, the unused
 * keystream and the MAC carry over between calls, so the pieces must come in stream order.
 */
#include "installer/zip/aes_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "installer/zip/crypto.h"

namespace zr::zip {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kBatchBlocks = 512;  // keystream made 8 KiB at a time
constexpr unsigned kRounds = 1000;

}  // namespace

struct AesCipher::Impl {
  crypto::AesEcb cipher;
  crypto::HmacSha1 mac;
  bool ready = false;
  std::array<unsigned char, kBlock> counter{};
  std::array<unsigned char, kBlock * kBatchBlocks> counters;
  std::array<unsigned char, kBlock * kBatchBlocks> keystream;
  // At the end means nothing is left over, so the first use refills.
  size_t keystream_pos = keystream.size();

  // The counter is a little-endian number over the whole block, from 1.
  void next_counter() {
    // A byte that wraps to 0 carries into the next: FF 00 becomes 00 01.
    for (auto& b : counter) {
      if (++b != 0) break;
    }
  }

  bool refill() {
    for (size_t i = 0; i < kBatchBlocks; ++i) {
      // Stepping before the copy makes the first block 1, not the zeroed start value.
      next_counter();
      std::memcpy(counters.data() + i * kBlock, counter.data(), kBlock);
    }
    if (!cipher.encrypt(counters.data(), keystream.data(), counters.size())) return false;
    keystream_pos = 0;
    return true;
  }
};

size_t AesCipher::salt_size(uint8_t strength) {
  return strength >= 1 && strength <= 3 ? 4u + 4u * strength : 0;
}
size_t AesCipher::key_size(uint8_t strength) {
  return strength >= 1 && strength <= 3 ? 8u + 8u * strength : 0;
}

AesCipher::AesCipher() : impl_(std::make_unique<Impl>()) {}
AesCipher::~AesCipher() = default;
AesCipher::AesCipher(AesCipher&&) noexcept = default;
AesCipher& AesCipher::operator=(AesCipher&&) noexcept = default;

AesKeys::~AesKeys() { crypto::cleanse(bytes.data(), bytes.size()); }

// The two keys of equal length come first: at strength 3 the verifier starts at byte 64 of 66.
const unsigned char* AesKeys::verifier() const { return bytes.data() + 2 * AesCipher::key_size(strength); }

bool AesCipher::derive(std::string_view password, uint8_t strength, const unsigned char* salt,
                       AesKeys& keys) {
  size_t key_len = key_size(strength);
  if (key_len == 0) return false;
  keys.strength = strength;
  return crypto::pbkdf2_hmac_sha1(password, salt, salt_size(strength), kRounds, keys.bytes.data(),
                                  2 * key_len + kVerifierSize);
}

bool AesCipher::start(const AesKeys& keys) {
  size_t key_len = key_size(keys.strength);
  if (key_len == 0 || !impl_->cipher.start(keys.bytes.data(), key_len)) return false;
  if (!impl_->mac.start(keys.bytes.data() + key_len, key_len)) return false;
  impl_->ready = true;
  return true;
}

bool AesCipher::apply_keystream(unsigned char* data, size_t length) {
  Impl& s = *impl_;
  while (length > 0) {
    // What an earlier call left of the batch is used up first, so a piece may end inside a block.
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
  // The MAC covers the ciphertext, so it must read the data before the XOR overwrites it; encrypt
  // needs the reverse order.
  return impl_->mac.update(data, length) && apply_keystream(data, length);
}

bool AesCipher::encrypt(unsigned char* data, size_t length) {
  return impl_->ready && apply_keystream(data, length) && impl_->mac.update(data, length);
}

bool AesCipher::finish(unsigned char mac[kMacSize]) {
  if (!impl_->ready) return false;
  unsigned char full[crypto::kSha1Size];
  if (!impl_->mac.finish(full)) return false;
  std::memcpy(mac, full, kMacSize);
  return true;
}

}  // namespace zr::zip
