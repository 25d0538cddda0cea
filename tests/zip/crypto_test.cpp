/*
 * Holds the crypto wrappers to published test vectors: each table pairs inputs with the hex result
 * they must give, and a loop runs every row through the wrapper. Results are turned into
 * lower-case hex first, so a failed comparison prints readable digests. The stateful classes are
 * driven in the order start, then update or encrypt, then finish where there is one; AES start is
 * also shown to refuse a bad key length.
 */
#include "installer/zip/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zr::zip::crypto {
namespace {

// The high half of a byte comes first, so 0xe3 becomes "e3"; the unsigned type keeps both indexes
// within 0 to 15.
std::string hex(const unsigned char* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::vector<unsigned char> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<unsigned char> counting(size_t n) {
  std::vector<unsigned char> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i);
  return out;
}

// FIPS 180-2.
TEST(Crypto, Sha256KnownAnswers) {
  struct Case {
    std::string data;
    const char* expected;
  };
  // The empty row also covers finish straight after start, since the piecewise loop below then
  // never calls update.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string("a\0b", 3),  // bytes, not a C string
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) {
    unsigned char out[kSha256Size] = {};
    ASSERT_TRUE(sha256(c.data, out)) << c.data;
    EXPECT_EQ(hex(out, sizeof out), c.expected) << c.data;
    // The same fed in pieces of one, two, three ... bytes.
    Sha256 stream;
    ASSERT_TRUE(stream.start());
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
    // Each step moves past the piece just fed and only then lengthens it; the min cuts the last
    // one to what is left. "abc" goes in as 1 + 2 bytes, the 56-byte text as pieces of 1 to 10 and
    // then a single byte.
    for (std::size_t at = 0, piece = 1; at < c.data.size(); at += piece, ++piece)
      ASSERT_TRUE(stream.update(bytes + at, std::min(piece, c.data.size() - at)));
    unsigned char streamed[kSha256Size] = {};
    ASSERT_TRUE(stream.finish(streamed));
    EXPECT_EQ(hex(streamed, sizeof streamed), c.expected) << c.data;
  }
}

// RFC 6070.
TEST(Crypto, Pbkdf2HmacSha1KnownAnswers) {
  struct Case {
    std::string password, salt;
    unsigned rounds;
    size_t size;
    const char* expected;
  };
  // The lengths 9 and 5 in the last row keep the NUL bytes inside password and salt. Sizes of 25
  // and 16 ask for more and for less than one 20-byte SHA-1 block.
  const Case cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    const auto salt = bytes(c.salt);
    std::vector<unsigned char> out(c.size);
    ASSERT_TRUE(pbkdf2_hmac_sha1(c.password, salt.data(), salt.size(), c.rounds, out.data(), out.size()));
    EXPECT_EQ(hex(out.data(), out.size()), c.expected);
  }
}

// RFC 2202, the data given in two pieces.
TEST(Crypto, HmacSha1KnownAnswers) {
  struct Case {
    std::vector<unsigned char> key;
    std::string data;
    const char* expected;
  };
  const Case cases[] = {
      {bytes("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<unsigned char>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const auto& c : cases) {
    HmacSha1 mac;
    ASSERT_TRUE(mac.start(c.key.data(), c.key.size()));
    const auto data = bytes(c.data);
    // Splits after "what do": 7 bytes, then the other 21. A row's data must hold at least 7 bytes,
    // or the second size would wrap.
    ASSERT_TRUE(mac.update(data.data(), 7));
    ASSERT_TRUE(mac.update(data.data() + 7, data.size() - 7));
    unsigned char out[kSha1Size];
    ASSERT_TRUE(mac.finish(out));
    EXPECT_EQ(hex(out, sizeof out), c.expected);
  }
}

// FIPS-197 appendix C, two blocks at once.
TEST(Crypto, AesEcbKnownAnswers) {
  struct Case {
    size_t key_size;
    const char* expected;
  };
  const Case cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  // Two equal blocks, 00 11 .. ff. ECB treats each on its own, so both must give the same
  // ciphertext; a chained mode would change the second.
  std::vector<unsigned char> plain;
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 16; ++k) plain.push_back(static_cast<unsigned char>(k * 0x11));
  }
  for (const auto& c : cases) {
    AesEcb aes;
    const auto key = counting(c.key_size);
    ASSERT_TRUE(aes.start(key.data(), key.size()));
    std::vector<unsigned char> out(plain.size());
    ASSERT_TRUE(aes.encrypt(plain.data(), out.data(), plain.size()));
    EXPECT_EQ(hex(out.data(), 16), c.expected);
    EXPECT_EQ(hex(out.data() + 16, 16), c.expected);
  }
  // AES keys have 16, 24 or 32 bytes, so 20 has to be refused.
  AesEcb wrong;
  EXPECT_FALSE(wrong.start(counting(20).data(), 20));
}

}  // namespace
}  // namespace zr::zip::crypto
