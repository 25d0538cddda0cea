// The release channel's default sources and the places of older releases; the
// hosts are build settings (see CMakeLists.txt).
#include <string>

#include "base/text.h"
#include "installer/settings/search_text.h"
#include "installer/settings/settings_file.h"

#ifndef ZR_DOWNLOAD_HOST
#error "ZR_DOWNLOAD_HOST must be defined by the build"
#endif
#ifndef ZR_LEGACY_SHARE_DOMAIN
#error "ZR_LEGACY_SHARE_DOMAIN must be defined by the build"
#endif

namespace zr::settings {
namespace {

// Both paths begin with a slash because release_url puts nothing between the host and the path.
constexpr std::string_view kReleaseVersionPath = "/storage/ziduravadurer/archives/release/version.txt";
constexpr std::string_view kReleaseArchivePath =
    "/storage/ziduravadurer/archives/release/ZiduravaduRERFiles.zip";
// The older product's archive file name.
constexpr std::string_view kLegacyArchiveName = "tolvarsmpfiles.zip";

std::string release_url(std::string_view path) {
  return std::string("https://") + ZR_DOWNLOAD_HOST + std::string(path);
}

}  // namespace

// normalize_channel trims and ignores case, so " Beta " gives an empty URL, while an empty or
// misspelled word gets the release URL.
std::string default_version_url(std::string_view channel) {
  if (normalize_channel(channel) == "beta") return {};
  return release_url(kReleaseVersionPath);
}

std::string default_modpack_url(std::string_view channel) {
  if (normalize_channel(channel) == "beta") return {};
  return release_url(kReleaseArchivePath);
}

// Matches anywhere in the lowered text, not only in the host part, so a URL that merely carries
// the domain or archive name in its path or query counts too.
bool is_legacy_modpack_url(std::string_view url) {
  const std::string lowered = detail::lower_for_search(base::trim(url));
  const std::string domain = base::ascii_lower(ZR_LEGACY_SHARE_DOMAIN);
  // An empty domain would be found at position 0 of every text and make every URL a legacy one.
  if (!domain.empty() && lowered.find(domain) != std::string::npos) return true;
  return lowered.find(kLegacyArchiveName) != std::string::npos;
}

}  // namespace zr::settings
