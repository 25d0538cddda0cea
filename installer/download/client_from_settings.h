#pragma once
// The one recipe that turns the player's settings into an HTTP client.
#include "installer/download/http_client.h"
#include "installer/records/installer_settings.h"

namespace zr::download {

// What to do with a proxy setting that is no proxy URL.
enum class BadProxy {
  skip,    // leave it out silently (the version check)
  refuse,  // fail the build with the parse error (the download step)
};

// The options the settings give: time-outs of at least 1 s, TLS verification,
// the trimmed per-scheme proxies.
Result<HttpClientOptions> http_options_from_settings(const records::InstallerSettings& settings,
                                                     BadProxy bad_proxy);

Result<HttpClient> http_client_from_settings(const records::InstallerSettings& settings, BadProxy bad_proxy);

}  // namespace zr::download
