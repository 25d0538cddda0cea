/*
 * Decodes UTF-8 strictly: the lead byte fixes the length, each continuation byte adds six bits,
 * and the finished value is range-checked. Validation walks the text through the same decoder, so
 * both agree on what is well-formed.
 */
#include "base/unicode.h"

namespace zr::base {

std::size_t utf8_announced_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t len = utf8_announced_length(lead);
  if (len == 1) return {lead, 1};
  // Checked before the loop reads further bytes, so it cannot index past the end; with pos <
  // text.size() the subtraction cannot wrap.
  if (len == 0 || len > text.size() - pos) return {};
  constexpr char32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t cp = lead & kLeadBits[len];
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if ((b & 0xC0) != 0x80) return {};
    // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 yields 0, below the two-byte minimum 0x80, so it is refused as overlong.
  if (cp < kSmallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = decode_utf8(text, i).length;
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace zr::base
