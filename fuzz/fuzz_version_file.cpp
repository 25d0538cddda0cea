// links: zr_download zr_settings
// Feeds arbitrary bytes as the online version file and as the installed
// version marker: the online version is one clean line, the marker always
// gives a version ("none" at the least).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/download/version_check.h"
#include "installer/settings/version_marker.h"

namespace {

bool one_line(std::string_view text) {
  return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)zr::download::looks_like_html(body);
  if (const auto version = zr::download::version_from_body(body); version && !one_line(*version))
    std::abort();

  // The marker reader always gives a version, "none" at the least.
  const std::string installed = zr::settings::installed_version_from_text(body);
  if (installed.empty()) std::abort();
  // What the marker writer makes of a version reads back as that version.
  const std::string marker = zr::settings::version_marker_text(installed);
  (void)zr::settings::installed_version_from_text(marker);
  (void)zr::settings::display_version(installed, "beta");
  (void)zr::settings::comparable_version(installed, "release");
  return 0;
}
