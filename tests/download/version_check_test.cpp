/*
 * Checks how a version is found from a list of candidate URLs, first through the helpers that
 * trim, parse and sniff text, then through whole fetches against a scripted local server. pages()
 * turns a table of paths into such a server, and settings_for() builds settings that name its
 * URLs. The fetch takes the sources in order until one gives a valid version, and the server's
 * request log shows where it stopped. The deadline test calls the variant that takes a client, so
 * that it can choose the time limit itself.
 */
#include "installer/download/version_check.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/download/scripted_server.h"
#include "tests/support/test_support.h"

namespace zr::download {
namespace {

using testing::Connection;
using testing::HttpRequest;
using testing::ScriptedServer;

// An empty type means the response is sent with no Content-Type header.
struct Page {
  int status = 200;
  std::string type;
  std::string body;
};

// Serves a fixed page per path.
ScriptedServer pages(std::map<std::string, Page> routes) {
  // The table is moved into the handler, so it lives as long as the handler and needs nothing from
  // the caller.
  return ScriptedServer([routes = std::move(routes)](const HttpRequest& req, Connection& c) {
    auto it = routes.find(req.path);
    Page page = it == routes.end() ? Page{404, "text/plain", "missing"} : it->second;
    std::vector<std::pair<std::string, std::string>> headers;
    if (!page.type.empty()) headers.emplace_back("Content-Type", page.type);
    return testing::send_simple(c, page.status, page.body, headers);
  });
}

// The first URL goes into the single field and the others into the list; the fetch reads both as
// candidates, the single one first.
records::InstallerSettings settings_for(std::string url, std::vector<std::string> more = {}) {
  records::InstallerSettings s;
  s.remote_version_url = std::move(url);
  s.remote_version_urls = std::move(more);
  s.download_timeout = 5;
  s.connect_timeout = 5;
  return s;
}

TEST(VersionCandidates, AreTrimmedAndUnique) {
  // Trimming has to come before the duplicate check: " U " becomes "U" and is dropped as a repeat,
  // while "" and " " both end up empty and are left out.
  auto s = settings_for("U", {"U", " U ", "V", "", " "});
  EXPECT_EQ(version_candidate_urls(s), (std::vector<std::string>{"U", "V"}));
  EXPECT_TRUE(version_candidate_urls(settings_for("", {" ", ""})).empty());
}

// Leading blank lines are skipped, but the first line with text decides: "# version file" is
// refused and the 1.2 below it is not tried. 64 characters pass and 65 do not; "release" fails
// where "BETA-3" passes. The split literal keeps the hex escape from taking in the digit 1.
TEST(VersionFromBody, TakesOnlyAValidFirstLine) {
  struct Case {
    std::string body;
    std::optional<std::string> version;
  } cases[] = {
      {"1.4.2\r\nnotes\n", "1.4.2"},
      {"\n\n  2.0-beta_1+build.7  \nrest", "2.0-beta_1+build.7"},
      {"release", std::nullopt},
      {"1.0 final", std::nullopt},
      {"1.0!", std::nullopt},
      {std::string(64, '1'), std::string(64, '1')},
      {std::string(65, '1'), std::nullopt},
      {"# version file\n1.2", std::nullopt},
      {"v\xc3\xa9"
       "1",
       std::nullopt},
      {"BETA-3", "BETA-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(version_from_body(c.body), c.version) << c.body;
}

TEST(LooksLikeHtml, SniffsPagesInAnyCase) {
  EXPECT_TRUE(looks_like_html("  \n<!DOCTYPE html><p>"));
  EXPECT_TRUE(looks_like_html("\xe2\x80\x83<HTML>"));  // after Unicode white space
  // A marker counts anywhere in the text, even after something that reads as a version.
  EXPECT_TRUE(looks_like_html("1.0 <body>"));
  EXPECT_TRUE(looks_like_html("served as text/html"));
  EXPECT_FALSE(looks_like_html("1.0.3"));
}

TEST(FetchOnlineVersion, NoSourceSendsNothing) {
  auto r = fetch_online_version(settings_for("", {" ", ""}));
  EXPECT_EQ(r.version, std::nullopt);
  EXPECT_EQ(r.error, std::nullopt);
}

TEST(FetchOnlineVersion, WalksTheSourcesInOrder) {
  // Each page isolates one reason: /html has a body that would parse, so only its type can refuse
  // it, while /doctype has a plain type and an HTML body. /err-page shows that an HTML body under
  // a 404 does not give the link error.
  auto server = pages({
      {"/html", {200, "text/html; charset=utf-8", "3.0"}},
      {"/doctype", {200, "text/plain", "<!DOCTYPE HTML><html></html>"}},
      {"/err-page", {404, "text/html", "<html>not here</html>"}},
      {"/empty", {200, "text/plain", ""}},
      {"/bad", {200, "text/plain", "release"}},
      {"/good", {200, "text/plain", "3.1\n"}},
      {"/other", {200, "", "9.9"}},
  });
  auto u = [&](const char* p) { return server.url(p); };
  const std::string html_refused = "Couldn't read version file. Check the link.";
  // The link error is reported only when no source gives a version: /html then /missing keeps it,
  // /html then /good drops it.
  struct Case {
    std::vector<std::string> urls;
    std::optional<std::string> version;
    std::optional<std::string> error;
  } cases[] = {
      {{u("/html"), u("/missing")}, std::nullopt, html_refused},
      {{u("/doctype")}, std::nullopt, html_refused},
      {{u("/err-page"), u("/err-page")}, std::nullopt, std::nullopt},
      {{u("/empty")}, std::nullopt, std::nullopt},
      {{u("/html"), u("/good")}, "3.1", std::nullopt},
      {{u("/bad"), u("/good"), u("/other")}, "3.1", std::nullopt},
      {{"http://127.0.0.1:1/refused", u("/good")}, "3.1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = settings_for(c.urls.front(), std::vector<std::string>(c.urls.begin() + 1, c.urls.end()));
    auto r = fetch_online_version(s);
    EXPECT_EQ(r.version, c.version) << c.urls.front();
    EXPECT_EQ(r.error, c.error) << c.urls.front();
  }
  // The source after a found version is never contacted.
  size_t before = server.requests().size();
  EXPECT_EQ(fetch_online_version(settings_for(u("/good"), {u("/other")})).version, "3.1");
  EXPECT_EQ(server.requests().size(), before + 1);
}

TEST(FetchOnlineVersion, ReadsOnlyTheStartOfAHugeBody) {
  std::string body = "5.0\n" + std::string(std::size_t{3} * 1024 * 1024, 'x');
  auto server = pages({{"/big", {200, "text/plain", body}}});
  EXPECT_EQ(fetch_online_version(settings_for(server.url("/big"))).version, "5.0");
}

TEST(FetchOnlineVersion, ASourceThatDripsIsLeftAtTheRequestDeadline) {
  // A valid 30-byte version file, one byte every 100 ms: each read comes well
  // within the read time-out, the whole file takes 3 s.
  ScriptedServer server([](const HttpRequest& req, Connection& c) {
    if (req.path == "/good") return testing::send_simple(c, 200, "3.1\n", {{"Content-Type", "text/plain"}});
    // The version line comes first, so a cut body may already hold "4.2"; expecting 3.1 below
    // shows that such a partial body is not used.
    const std::string body = "4.2.0\n" + std::string(24, ' ');
    if (!c.send(testing::response_head(200, "OK", {{"Content-Length", std::to_string(body.size())}})))
      return false;
    for (char byte : body)
      if (!c.pause(std::chrono::milliseconds(100)) || !c.send(std::string(1, byte))) return false;
    return true;
  });
  auto client = HttpClient::create(HttpClientOptions{});
  ASSERT_TRUE(client.ok()) << client.error();
  const std::vector<std::string> urls{server.url("/drip"), server.url("/good")};
  // Cut at the deadline, the dripping source counts as unreachable: the next one answers.
  EXPECT_EQ(fetch_online_version_with(client.value(), urls, std::chrono::milliseconds(600)).version, "3.1");
  // A deadline the whole file fits in takes its version.
  EXPECT_EQ(fetch_online_version_with(client.value(), urls, std::chrono::seconds(60)).version, "4.2.0");
}

TEST(FetchOnlineVersion, BadProxySettingIsLeftOut) {
  auto server = pages({{"/v", {200, "text/plain", "1.2"}}});
  auto s = settings_for(server.url("/v"));
  s.http_proxy = "http://[broken";
  // A proxy variable set on the test machine could otherwise take the request away from the local
  // server.
  testing::ScopedEnv a("HTTP_PROXY", nullptr), b("http_proxy", nullptr), c("ALL_PROXY", nullptr),
      d("all_proxy", nullptr);
  EXPECT_EQ(fetch_online_version(s).version, "1.2");
}

}  // namespace
}  // namespace zr::download
