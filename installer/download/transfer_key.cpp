#include "installer/download/transfer_key.h"

#include "installer/zip/crypto.h"

namespace zr::download {

std::string transfer_key(std::string_view url) {
  unsigned char digest[zip::crypto::kSha256Size] = {};
  // The system's digest does not fail on bytes in memory; were it to, the key is the zero digest's.
  zip::crypto::sha256(url, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof digest * 2);
  for (unsigned char byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace zr::download
