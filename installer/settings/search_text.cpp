/*
 * Lowers UTF-8 text in one pass over its bytes, copying whatever is neither an ASCII capital nor
 * one of two special characters.
 */
#include "installer/settings/search_text.h"

namespace zr::settings::detail {

std::string lower_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
      out.push_back('k');
      // The loop's own increment steps over the third byte of the sequence.
      i += 2;
    } else if (text.substr(i, 2) == "\xC4\xB0") {  // U+0130
      out += "i\xCC\x87";
      i += 1;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace zr::settings::detail
