/*
 * Asks the configured addresses, one after another, for a small text file and takes the first
 * usable version string. The settings yield a list without blanks or repeats, a client is built
 * from the same settings, and the loop tries address after address until a body passes both the
 * page test and the version test. A failed address just hands over to the next; the one error
 * reported is that a web page came back where a version was expected.
 */
#include "installer/download/version_check.h"

#include <algorithm>

#include "base/text.h"
#include "installer/download/client_from_settings.h"
#include "installer/download/messages.h"

namespace zr::download {

namespace {

// Only the first line and the page sniff are used; a larger body is cut here.
constexpr size_t kMaxVersionBody = size_t{1024} * 1024;

void add_candidate(std::vector<std::string>& urls, std::string_view raw) {
  std::string url = base::trim_copy(raw);
  if (url.empty() || std::find(urls.begin(), urls.end(), url) != urls.end()) return;
  urls.push_back(std::move(url));
}

bool is_version_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

// The order counts: the fetch loop stops at the first valid answer, so the single URL wins over
// the list.
std::vector<std::string> version_candidate_urls(const records::InstallerSettings& settings) {
  std::vector<std::string> urls;
  add_candidate(urls, settings.remote_version_url);
  for (const auto& url : settings.remote_version_urls) add_candidate(urls, url);
  return urls;
}

bool looks_like_html(std::string_view text) {
  std::string lowered = base::ascii_lower(base::trim(text));
  if (lowered.rfind("<!doctype", 0) == 0 || lowered.rfind("<html", 0) == 0) return true;
  // Found anywhere, not just at the start, so a page that opens with a comment or a script still
  // counts as one.
  for (std::string_view marker : {"<html", "</html", "<head", "<body", "text/html"}) {
    if (lowered.find(marker) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> version_from_body(std::string_view body) {
  std::string_view text = base::trim(body);
  // Without a line break find gives npos and substr keeps the whole text. "\n 1.4.2\r\nnotes" is
  // trimmed to start at the 1, cut to "1.4.2\r" and returned as "1.4.2".
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = base::trim(line);
  if (line.empty() || line.size() > 64) return std::nullopt;
  if (!std::all_of(line.begin(), line.end(), is_version_char)) return std::nullopt;
  // At least one digit is required, so a plain word such as "latest" is no version.
  if (std::none_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(line);
}

run::OnlineVersionResult fetch_online_version_with(const HttpClient& client,
                                                   const std::vector<std::string>& urls,
                                                   std::chrono::milliseconds request_deadline) {
  bool saw_html = false;
  for (const auto& url : urls) {
    // Set anew for each URL: with the default of ten seconds, three silent sources can take about
    // thirty.
    const auto deadline = std::chrono::steady_clock::now() + request_deadline;
    // The client polls this while it waits, for the head and for every read of the body.
    const Interrupt past_deadline = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    auto response = client.send("GET", url, {}, past_deadline);
    if (!response.ok()) continue;
    auto& r = response.value();
    if (r.status() < 200 || r.status() > 299) continue;
    std::string type = base::ascii_lower(r.header("content-type").value_or(""));
    if (type.find("text/html") != std::string::npos || type.find("application/xhtml") != std::string::npos) {
      saw_html = true;
      continue;
    }
    auto body = r.read_all(kMaxVersionBody);
    if (!body.ok()) continue;
    std::string text = base::lossy_utf8(*body);
    if (base::is_blank(text)) continue;
    if (looks_like_html(text)) {
      saw_html = true;
      continue;
    }
    if (auto version = version_from_body(text)) return {std::move(version), std::nullopt};
  }
  run::OnlineVersionResult result;
  // Reached when no URL gave a version. Without a page among the answers both fields stay empty,
  // which callers see as no version and no error.
  if (saw_html) result.error = std::string(msg::kHtmlVersionFile);
  return result;
}

run::OnlineVersionResult fetch_online_version(const records::InstallerSettings& settings) {
  auto urls = version_candidate_urls(settings);
  if (urls.empty()) return {};
  auto client = http_client_from_settings(settings, BadProxy::skip);
  if (!client.ok()) return {};
  return fetch_online_version_with(client.value(), urls);
}

}  // namespace zr::download
