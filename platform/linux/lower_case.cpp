#include "platform/lower_case.h"

#include <locale.h>
#include <wctype.h>

namespace zr::platform {

// The C.UTF-8 locale's tables (ASCII only when that locale is missing); the
// process locale is left alone.
char32_t lower_case(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace zr::platform
