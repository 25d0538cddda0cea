/*
 * Turns stored settings into HTTP client options, and those into a client. Both proxy values go
 * through one helper, where the caller's choice decides whether a bad one stops the build or
 * counts as unset. If both end up unset, the client takes its proxies from the environment
 * instead.
 */
#include "installer/download/client_from_settings.h"

#include <algorithm>

namespace zr::download {

namespace {

Result<std::optional<std::string>> proxy_setting(std::string_view value, std::string_view key,
                                                 BadProxy bad_proxy) {
  auto parsed = parse_proxy_url(value);
  // An empty setting is a success too: it parses to an empty optional, meaning no proxy was given.
  if (parsed.ok()) return parsed;
  if (bad_proxy == BadProxy::skip) return std::optional<std::string>();
  // The value itself stays out of the text: it may carry a password.
  return fail(std::string(key) + ": " + parsed.error());
}

}  // namespace

Result<HttpClientOptions> http_options_from_settings(const records::InstallerSettings& settings,
                                                     BadProxy bad_proxy) {
  HttpClientOptions options;
  // A stored 0 or -5 becomes 1 second.
  options.request_timeout = std::chrono::seconds(std::max<std::int32_t>(settings.download_timeout, 1));
  options.connect_timeout = std::chrono::seconds(std::max<std::int32_t>(settings.connect_timeout, 1));
  options.verify_tls = settings.verify_tls;
  auto http = proxy_setting(settings.http_proxy, "httpProxy", bad_proxy);
  if (!http.ok()) return std::move(http).take_failure();
  auto https = proxy_setting(settings.https_proxy, "httpsProxy", bad_proxy);
  if (!https.ok()) return std::move(https).take_failure();
  options.http_proxy = http.value();
  options.https_proxy = https.value();
  return options;
}

Result<HttpClient> http_client_from_settings(const records::InstallerSettings& settings, BadProxy bad_proxy) {
  auto options = http_options_from_settings(settings, bad_proxy);
  if (!options.ok()) return std::move(options).take_failure();
  return HttpClient::create(std::move(options).value());
}

}  // namespace zr::download
