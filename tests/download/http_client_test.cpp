#include "installer/download/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "installer/download/client_from_settings.h"
#include "installer/download/transfer_error.h"
#include "installer/download/transport_text.h"
#include "tests/download/local_tools.h"
#include "tests/download/scripted_server.h"

namespace zr::download {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::HttpRequest;
using testing::ScratchDir;
using testing::ScriptedServer;

HttpClient client_with(std::chrono::milliseconds request_timeout = 5000ms, bool verify = true,
                       std::optional<std::string> ca = std::nullopt) {
  HttpClientOptions o;
  o.request_timeout = request_timeout;
  o.connect_timeout = 5000ms;
  o.verify_tls = verify;
  o.ca_file = std::move(ca);
  return HttpClient::create(o).value();
}

std::string read_body(HttpResponse& r) {
  std::string out;
  char buf[7];  // small reads on purpose: the body comes in many pieces
  while (true) {
    auto n = r.read(buf, sizeof buf);
    EXPECT_TRUE(n.ok()) << n.error();
    if (!n.ok() || *n == 0) return out;
    out.append(buf, *n);
  }
}

// The policy words must never appear in a transport text by accident.
bool has_policy_words(const std::string& text) {
  auto kind = classify_failure("HTTP request failed: " + text).kind;
  return kind != TransferError::Kind::transient;
}

TEST(StatusText, UsesTheStandardPhrase) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(416), "416 Range Not Satisfiable");
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(ValidateContentRange, AcceptsOnlyARangeStartingWhereAsked) {
  struct Case {
    std::optional<std::string_view> value;
    bool valid;
  } cases[] = {
      {"bytes 100-199/200", true},  {"  bytes 100-199/200  ", true}, {"bytes 100-199/*", true},
      {"bytes +100-199/200", true}, {"bytes 100-100/101", true},     {"bytes 100-99/200", false},
      {"bytes 101-199/200", false}, {"bytes */200", false},          {"bytes 100-199", false},
      {"Bytes 100-199/200", false}, {"bytes 100-/200", false},       {std::nullopt, false},
      {"bytes 0100-199/200", true}, {"bytes 100-1 99/200", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_content_range(c.value, 100), c.valid) << c.value.value_or("<none>");
  }
}

TEST(NeutralTransportText, BreaksThePolicyWords) {
  for (const char* text : {"Could not resolve host: content-range.example", "peer said Cancelled by user",
                           "HTTP 404 from upstream", "invalid archive here", "x canceled by user"}) {
    std::string neutral = neutral_transport_text(text);
    EXPECT_FALSE(has_policy_words(neutral)) << neutral;
    EXPECT_EQ(classify_failure(neutral).kind, TransferError::Kind::transient) << neutral;
  }
  EXPECT_EQ(neutral_transport_text("Connection refused"), "Connection refused");
}

TEST(HttpOptions, ComeFromTheSettings) {
  records::InstallerSettings s;
  s.download_timeout = 0;
  s.connect_timeout = -5;
  s.verify_tls = false;
  s.http_proxy = "  127.0.0.1:3128  ";
  auto o = http_options_from_settings(s, BadProxy::refuse).value();
  EXPECT_EQ(o.request_timeout, 1000ms);
  EXPECT_EQ(o.connect_timeout, 1000ms);
  EXPECT_FALSE(o.verify_tls);
  EXPECT_EQ(o.http_proxy, "http://127.0.0.1:3128");
  EXPECT_EQ(o.https_proxy, std::nullopt);
  s.download_timeout = 45;
  EXPECT_EQ(http_options_from_settings(s, BadProxy::refuse).value().request_timeout, 45000ms);

  s.http_proxy = "ftp://user:secret@host:1";
  auto refused = http_options_from_settings(s, BadProxy::refuse);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().find("secret"), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("httpProxy"), std::string::npos);
  auto skipped = http_options_from_settings(s, BadProxy::skip);
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(skipped.value().http_proxy, std::nullopt);
  EXPECT_FALSE(parse_proxy_url("http://[::1").ok());
  EXPECT_EQ(parse_proxy_url("socks5h://h:1").value(), "socks5h://h:1");
}

TEST(HttpClient, ReadsHeadersAndStreamsTheBody) {
  ScriptedServer server([](const HttpRequest& req, Connection& c) {
    EXPECT_EQ(req.header("accept"), "*/*");
    EXPECT_EQ(req.header("user-agent"), std::nullopt);
    EXPECT_EQ(req.header("range"), "bytes=5-");
    return c.send(testing::response_head(
               200, "Whatever The Server Says",
               {{"Content-Length", "26"}, {"X-Odd", "caf\xc3\xa9"}, {"X-Tab", "a\tb"}})) &&
           c.send("abcdefghijklm") && c.pause(20ms) && c.send("nopqrstuvwxyz");
  });
  auto r = client_with().send("GET", server.url("/f"), {{"Range", "bytes=5-"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->content_length(), 26u);
  EXPECT_EQ(r->header("content-LENGTH"), "26");
  EXPECT_EQ(r->header("x-odd"), std::nullopt);
  EXPECT_EQ(r->header("x-tab"), "a\tb");
  EXPECT_EQ(read_body(*r), "abcdefghijklmnopqrstuvwxyz");
}

// The body handed straight to a sink: after what a plain read left over, in
// order, to its end; a sink that fails ends the transfer with its own text.
TEST(HttpClient, ReadIntoASink) {
  const std::string body(3 << 20, 'x');
  ScriptedServer server([&](const HttpRequest&, Connection& c) {
    return c.send(testing::response_head(200, "OK", {{"Content-Length", std::to_string(body.size() + 6)}})) &&
           c.send("head: ") && c.pause(20ms) && c.send(body);
  });
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing sink" : "sink");
    auto r = client_with().send("GET", server.url("/"));
    ASSERT_TRUE(r.ok()) << r.error();
    char first[3];
    ASSERT_EQ(r->read(first, sizeof first).value(), 3u);
    std::string got(first, 3);
    const HttpResponse::Sink sink = [&](const char* data, size_t n) -> Status {
      if (failing && got.size() > 100'000) return fail("disk full here");
      got.append(data, n);
      return {};
    };
    Result<size_t> n = size_t{0};
    while ((n = r->read_into(sink)).ok() && *n > 0) {
    }
    if (failing) {
      ASSERT_FALSE(n.ok());
      EXPECT_EQ(n.error(), "disk full here");
    } else {
      ASSERT_TRUE(n.ok()) << n.error();
      EXPECT_TRUE(got == "head: " + body);
    }
  }
}

TEST(HttpClient, FollowsAtMostTenRedirects) {
  ScriptedServer server([](const HttpRequest& req, Connection& c) {
    int n = std::stoi(req.path.substr(3));
    if (n == 0) return testing::send_simple(c, 200, "end");
    return testing::send_simple(c, 302, "", {{"Location", "/r/" + std::to_string(n - 1)}});
  });
  auto ten = client_with().send("GET", server.url("/r/10"));
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status(), 200);
  EXPECT_EQ(ten->header("location"), std::nullopt);
  EXPECT_EQ(read_body(*ten), "end");
  auto eleven = client_with().send("GET", server.url("/r/11"));
  ASSERT_FALSE(eleven.ok());
  EXPECT_FALSE(has_policy_words(eleven.error())) << eleven.error();
}

TEST(HttpClient, ReportsErrorsAndTimeouts) {
  testing::DeadPort dead;
  auto refused = client_with().send("GET", dead.url("/x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
  EXPECT_FALSE(client_with().send("GET", "not a url at all").ok());
  EXPECT_FALSE(client_with().send("GET", "file:///etc/passwd").ok());

  // A silent server: the wait for the head is bounded.
  ScriptedServer silent([](const HttpRequest&, Connection& c) {
    c.wait_for_close();
    return false;
  });
  auto head = client_with(300ms).send("GET", silent.url("/"));
  ASSERT_FALSE(head.ok());
  EXPECT_NE(head.error().find("Timed out"), std::string::npos) << head.error();
}

TEST(HttpClient, BoundsEachReadNotTheWholeBody) {
  // Trickles 8 pieces 300 ms apart: longer in total than the 2 s time-out, each gap far shorter.
  // The margins are wide because wine on two busy cores answers even a prompt send late.
  ScriptedServer trickle([](const HttpRequest& req, Connection& c) {
    if (req.path == "/stall") {
      c.send(testing::response_head(200, "OK", {{"Content-Length", "10"}}));
      c.send("12345");
      c.wait_for_close();
      return false;
    }
    c.send(testing::response_head(200, "OK", {{"Content-Length", "8"}}));
    for (char ch : std::string("abcdefgh")) {
      if (!c.pause(300ms) || !c.send(std::string(1, ch))) return false;
    }
    return true;
  });
  auto slow = client_with(2000ms).send("GET", trickle.url("/trickle"));
  ASSERT_TRUE(slow.ok()) << slow.error();
  EXPECT_EQ(read_body(*slow), "abcdefgh");

  // The head and the first piece come at once, so only the read after them may time out.
  auto stall = client_with(3000ms).send("GET", trickle.url("/stall"));
  ASSERT_TRUE(stall.ok()) << stall.error();
  char buf[64];
  auto first = stall->read(buf, sizeof buf);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(std::string(buf, *first), "12345");
  auto stalled = stall->read(buf, sizeof buf);
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().find("Timed out"), std::string::npos) << stalled.error();
  EXPECT_EQ(classify_failure(stalled.error()).kind, TransferError::Kind::transient);
}

TEST(HttpClient, ShortBodyIsAReadError) {
  ScriptedServer server([](const HttpRequest&, Connection& c) {
    c.send(testing::response_head(200, "OK", {{"Content-Length", "100"}}));
    c.send("only this");
    return false;  // closes the connection
  });
  auto r = client_with().send("GET", server.url("/"));
  ASSERT_TRUE(r.ok());
  std::string got;
  char buf[64];
  Status end;
  while (true) {
    auto n = r->read(buf, sizeof buf);
    if (!n.ok()) {
      end = fail(n.error());
      break;
    }
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "only this");
  EXPECT_FALSE(end.ok());
}

TEST(HttpClient, InterruptEndsAWaitingRead) {
  ScriptedServer server([](const HttpRequest&, Connection& c) {
    c.send(testing::response_head(200, "OK", {{"Content-Length", "10"}}));
    c.wait_for_close();
    return false;
  });
  std::atomic<bool> stop{false};
  auto r = client_with(60000ms).send("GET", server.url("/"), {}, [&] { return stop.load(); });
  ASSERT_TRUE(r.ok());
  std::thread setter([&] {
    std::this_thread::sleep_for(100ms);
    stop = true;
  });
  char buf[16];
  auto n = r->read(buf, sizeof buf);  // would wait 60 s without the interrupt
  setter.join();
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "Cancelled by user");
}

TEST(HttpClient, NginxAnswersHeadRangesAndCompressedBodies) {
  ScratchDir dir;
  testing::Nginx nginx(dir.path(), {.server_extra = "    location /gz/ { gzip on; gzip_types text/plain; "
                                                    "gzip_min_length 1; }\n"});
  std::string body(100000, 'x');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  testing::write_file(nginx.www() / "file.bin", body);
  std::filesystem::create_directories(nginx.www() / "gz");
  testing::write_file(nginx.www() / "gz/v.txt", body);
  auto client = client_with();

  auto head = client.send("HEAD", nginx.url("/file.bin"));
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status(), 200);
  EXPECT_EQ(head->header("content-length"), "100000");
  EXPECT_EQ(head->header("accept-ranges"), "bytes");
  EXPECT_TRUE(head->header("etag").has_value());
  EXPECT_TRUE(head->header("last-modified").has_value());
  char buf[16];
  EXPECT_EQ(head->read(buf, sizeof buf).value(), 0u);

  auto range = client.send("GET", nginx.url("/file.bin"), {{"Range", "bytes=99990-"}});
  ASSERT_TRUE(range.ok());
  EXPECT_EQ(range->status(), 206);
  EXPECT_TRUE(validate_content_range(range->header("content-range"), 99990));
  EXPECT_EQ(read_body(*range), body.substr(99990));

  auto gz = client.send("GET", nginx.url("/gz/v.txt"));
  ASSERT_TRUE(gz.ok());
  EXPECT_EQ(gz->header("content-encoding"), "gzip");
  EXPECT_EQ(gz->content_length(), std::nullopt);
  EXPECT_EQ(gz->read_all(1 << 20).value(), body);
  auto capped = client.send("GET", nginx.url("/file.bin"));
  EXPECT_EQ(capped->read_all(1000).value(), body.substr(0, 1000));

  auto missing = client.send("GET", nginx.url("/nope"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status(), 404);
}

#ifdef _WIN32
// libcurl's Schannel check against a CA file matches DNS names only, never an
// IP address of the certificate, so on Windows the server is reached by name.
constexpr const char* kTlsName = "DNS:localhost";
constexpr const char* kTlsHost = "localhost";
// Wine's Schannel does not check a chain against the system's trust anchors by
// itself (the check Windows does when no CA file is given), so there an unknown CA passes.
bool system_trust_is_checked() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}
#else
constexpr const char* kTlsName = "IP:127.0.0.1";
constexpr const char* kTlsHost = "127.0.0.1";
bool system_trust_is_checked() { return true; }
#endif

TEST(HttpClient, VerifiesCertificatesOnlyWhenAsked) {
  ScratchDir dir;
  testing::TestCa ca(dir / "ca");
  auto [good_cert, good_key] = ca.issue("loopback", kTlsName);
  auto [other_cert, other_key] = ca.issue("other", "DNS:other.example");
  testing::Nginx good(dir / "good", {.cert = good_cert, .key = good_key});
  testing::Nginx other(dir / "other", {.cert = other_cert, .key = other_key});
  testing::write_file(good.www() / "v.txt", "1.0");
  testing::write_file(other.www() / "v.txt", "1.0");
  std::string ca_file = ca.ca().string();

  struct Case {
    const testing::Nginx* server;
    bool verify;
    std::optional<std::string> ca;
    bool ok;
  } cases[] = {
      {&good, true, ca_file, true},        // trusted CA, right name
      {&good, true, std::nullopt, false},  // private CA unknown to the system set
      {&good, false, std::nullopt, true},  // verification off accepts it
      {&other, true, ca_file, false},      // issued for another host name
      {&other, false, std::nullopt, true},
  };
  for (const auto& c : cases) {
    if (c.verify && !c.ca && !system_trust_is_checked()) continue;
    auto r = client_with(5000ms, c.verify, c.ca).send("GET", c.server->url("/v.txt", kTlsHost));
    EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "ok" : r.error());
    if (r.ok()) {
      EXPECT_EQ(r->read_all(100).value(), "1.0");
    }
  }
}

TEST(HttpClient, HttpsNeverRedirectsToPlainHttp) {
  ScratchDir dir;
  testing::TestCa ca(dir / "ca");
  auto [cert, key] = ca.issue("loopback", kTlsName);
  ScriptedServer plain([](const HttpRequest&, Connection& c) { return testing::send_simple(c, 200, "1.0"); });
  const std::string plain_url = plain.url("/v.txt");
  testing::Nginx tls(dir / "tls", {.server_extra = "location = /down { return 302 " + plain_url +
                                                   "; }\nlocation = /along { return 302 /v.txt; }\n",
                                   .cert = cert,
                                   .key = key});
  testing::write_file(tls.www() / "v.txt", "1.0");
  auto client = client_with(5000ms, true, ca.ca().string());
  auto along = client.send("GET", tls.url("/along", kTlsHost));
  ASSERT_TRUE(along.ok()) << along.error();
  EXPECT_EQ(along->read_all(100).value(), "1.0");

  auto down = client.send("GET", tls.url("/down", kTlsHost));
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error(),
            "The download source redirected from https to plain http; refused, since the archive must arrive "
            "over an encrypted connection.");
  EXPECT_EQ(classify_failure("HTTP request failed: " + down.error()).kind, TransferError::Kind::permanent);
  EXPECT_TRUE(plain.requests().empty());
}

TEST(UrlWithoutPassword, KeepsTheUserDropsThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@host:8080/a.zip?x=1", "http://user@host:8080/a.zip?x=1"},
      {"https://user:s:e@c@host/a.zip", "https://user@host/a.zip"},
      {"https://user@host/a.zip", "https://user@host/a.zip"},
      {"https://host/p@th:x/a.zip", "https://host/p@th:x/a.zip"},
      {"http://u:pw@host", "http://u@host"},
      {"not a url", "not a url"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(url_without_password(url), shown) << url;
}

// Answers with whether the request came through the proxy (tinyproxy adds Via).
ScriptedServer via_server() {
  return ScriptedServer([](const HttpRequest& req, Connection& c) {
    return testing::send_simple(c, 200, req.header("via") ? "proxied" : "direct");
  });
}

std::string fetch(const HttpClient& client, const std::string& url) {
  auto r = client.send("GET", url);
  if (!r.ok()) return "error: " + r.error();
  return r->read_all(100).value();
}

TEST(HttpClient, ProxyRulesOfTheSettingsAndTheEnvironment) {
  ScratchDir dir;
  testing::Tinyproxy proxy(dir / "proxy");
  auto server = via_server();
  std::string url = server.url("/");
  testing::DeadPort dead_port;
  std::string dead = "http://127.0.0.1:" + std::to_string(dead_port.port());
  testing::ScopedEnv clear[] = {
      {"HTTP_PROXY", nullptr},  {"http_proxy", nullptr}, {"HTTPS_PROXY", nullptr},
      {"https_proxy", nullptr}, {"ALL_PROXY", nullptr},  {"all_proxy", nullptr},
      {"NO_PROXY", nullptr},    {"no_proxy", nullptr},   {"REQUEST_METHOD", nullptr}};

  records::InstallerSettings s;
  s.download_timeout = 10;
  s.connect_timeout = 10;
  s.http_proxy = "  " + proxy.address() + "  ";
  EXPECT_EQ(fetch(http_client_from_settings(s, BadProxy::refuse).value(), url), "proxied");

  // Only an https proxy in the settings: plain http goes direct, not through the environment.
  {
    testing::ScopedEnv env("HTTP_PROXY", dead.c_str());
    records::InstallerSettings only_https = s;
    only_https.http_proxy = "";
    only_https.https_proxy = dead;
    EXPECT_EQ(fetch(http_client_from_settings(only_https, BadProxy::refuse).value(), url), "direct");
  }

  records::InstallerSettings none = s;
  none.http_proxy = "";
  std::string proxy_url = "http://" + proxy.address();
  {
    testing::ScopedEnv env("HTTP_PROXY", proxy_url.c_str());
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "proxied");
    testing::ScopedEnv no("NO_PROXY", "127.0.0.1");
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "direct");
  }
  {
    testing::ScopedEnv env("HTTP_PROXY", proxy_url.c_str());
    testing::ScopedEnv cgi("REQUEST_METHOD", "GET");
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "direct");
  }
  {
    testing::ScopedEnv lower("http_proxy", proxy_url.c_str());
    testing::ScopedEnv cgi("REQUEST_METHOD", "GET");
#ifdef _WIN32
    // One variable whatever the case of its name there, so a request header may have set it.
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "direct");
#else
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "proxied");
#endif
  }
  {
    testing::ScopedEnv env("all_proxy", proxy_url.c_str());
    EXPECT_EQ(fetch(http_client_from_settings(none, BadProxy::refuse).value(), url), "proxied");
    // A setting that is no proxy URL: the version check leaves it out, so the environment applies.
    records::InstallerSettings bad = none;
    bad.http_proxy = "http://[broken";
    EXPECT_FALSE(http_client_from_settings(bad, BadProxy::refuse).ok());
    EXPECT_EQ(fetch(http_client_from_settings(bad, BadProxy::skip).value(), url), "proxied");
  }
}

}  // namespace
}  // namespace zr::download

namespace zr::download {
namespace {

// A redirect from http to https takes the https rule of the settings, not the
// proxy of the first hop.
TEST(HttpClient, EachRedirectHopTakesItsOwnProxy) {
  ScratchDir dir;
  testing::Tinyproxy proxy(dir / "proxy");
  testing::TestCa ca(dir / "ca");
  auto [cert, key] = ca.issue("loopback", "IP:127.0.0.1");
  testing::Nginx tls(dir / "tls", {.cert = cert, .key = key});
  testing::write_file(tls.www() / "v.txt", "secure");
  std::string target = tls.url("/v.txt");
  ScriptedServer plain([&](const HttpRequest& req, Connection& c) {
    if (!req.header("via")) return testing::send_simple(c, 500, "not through the http proxy");
    return testing::send_simple(c, 302, "", {{"Location", target}});
  });
  testing::DeadPort dead_port;
  std::string dead = "http://127.0.0.1:" + std::to_string(dead_port.port());
  testing::ScopedEnv clear[] = {{"HTTPS_PROXY", nullptr}, {"https_proxy", nullptr}, {"ALL_PROXY", nullptr},
                                {"all_proxy", nullptr},   {"NO_PROXY", nullptr},    {"no_proxy", nullptr}};
  struct Case {
    std::string https_proxy;
    bool ok;
  } cases[] = {
      {"", true},     // no https rule: the second hop goes direct
      {dead, false},  // the https rule names a proxy that is not there
  };
  for (const auto& c : cases) {
    records::InstallerSettings s;
    s.download_timeout = 10;
    s.connect_timeout = 10;
    s.verify_tls = false;
    s.http_proxy = proxy.address();
    s.https_proxy = c.https_proxy;
    auto r = http_client_from_settings(s, BadProxy::refuse).value().send("GET", plain.url("/start"));
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? "ok" : r.error());
    if (r.ok()) {
      EXPECT_EQ(r->status(), 200);
      EXPECT_EQ(r->read_all(100).value(), "secure");
    }
  }
  // The https hops never went through the http proxy.
  EXPECT_EQ(proxy.log().find("): CONNECT "), std::string::npos) << proxy.log();
}

}  // namespace
}  // namespace zr::download
