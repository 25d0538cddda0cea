// links: zr_download
// Feeds arbitrary bytes to the readers of outside HTTP text: a proxy setting,
// response header values (dates, ranges, validators, lengths). A proxy's error
// text never repeats the setting (it may hold a password).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/download/http_client.h"
#include "installer/download/validators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto proxy = zr::download::parse_proxy_url(text);
  if (!proxy.ok()) {
    // The user part before an "@" (a name and password) never shows in the
    // error; only parts long and blank-free enough not to be the error's own words.
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
      std::string_view user = text.substr(0, at);
      if (const std::size_t scheme = user.find("://"); scheme != std::string_view::npos)
        user.remove_prefix(scheme + 3);
      if (user.size() >= 12 && user.find_first_of(" \t\r\n") == std::string_view::npos &&
          proxy.error().find(user) != std::string::npos)
        std::abort();
    }
  } else if (const auto& url = *proxy; url && url->find("://") == std::string::npos) {
    std::abort();  // a proxy URL always carries its scheme
  }

  (void)zr::download::is_visible_ascii(text);
  if (const auto n = zr::download::parse_unsigned(text)) {
    // Digits only (one leading "+" allowed), and the number is what they say.
    const std::string_view digits = !text.empty() && text.front() == '+' ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
    const std::string back = std::to_string(*n);
    const std::string_view trimmed =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (back != trimmed) std::abort();
  }
  (void)zr::download::parse_http_date(text);
  (void)zr::download::is_strong_etag(text);
  (void)zr::download::is_strong_date(text, text);
  (void)zr::download::content_range_total(text);
  return 0;
}
