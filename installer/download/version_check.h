#pragma once
// The online version check: the first valid first line of the configured
// version files.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "installer/download/http_client.h"
#include "installer/records/installer_settings.h"
#include "installer/run/step_services.h"

namespace zr::download {

// remoteVersionUrl, then remoteVersionUrls, trimmed, blanks and repeats left out.
std::vector<std::string> version_candidate_urls(const records::InstallerSettings& settings);

// True when the text reads as a web page rather than a version file.
bool looks_like_html(std::string_view text);

// The version a body names on its first line, or none.
std::optional<std::string> version_from_body(std::string_view body);

// The longest one request of the check may take as a whole (connect, head and
// body). The client's time-outs bound each read only, so a source that sends
// its small file a byte at a time would otherwise hold the plan for minutes;
// past this the URL counts as unreachable.
inline constexpr std::chrono::milliseconds kVersionRequestDeadline{10000};

// Never fails; sends no event and writes no log line.
run::OnlineVersionResult fetch_online_version(const records::InstallerSettings& settings);

// The same with a ready client (tests use a private trust anchor).
run::OnlineVersionResult fetch_online_version_with(
    const HttpClient& client, const std::vector<std::string>& urls,
    std::chrono::milliseconds request_deadline = kVersionRequestDeadline);

}  // namespace zr::download
