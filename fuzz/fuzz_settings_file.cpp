// links: zr_settings
// Feeds arbitrary bytes to the settings.json reader and the version-marker
// reader. What the settings reader makes of any text must survive a save and a
// load unchanged (apart from the password, which is never stored), and the
// version read must be trimmed and never a web page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "installer/settings/settings_file.h"
#include "installer/settings/version_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  zr::records::InstallerSettings loaded = zr::settings::settings_from_text(text);
  zr::records::InstallerSettings again =
      zr::settings::settings_from_text(zr::settings::settings_file_text(loaded));
  loaded.archive_password.clear();
  if (!(again == loaded)) std::abort();

  const std::string version = zr::settings::installed_version_from_text(text);
  if (version.empty() || zr::base::trim(version) != version) std::abort();
  if (version != "none" && zr::base::ascii_lower(version).find("<html") != std::string::npos) std::abort();
  return 0;
}
