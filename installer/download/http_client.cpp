#include "installer/download/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "installer/download/messages.h"
#include "installer/download/transport_text.h"

namespace zr::download {

namespace {

using Clock = std::chrono::steady_clock;

// The longest pause between two looks at the interrupt while waiting.
constexpr std::chrono::milliseconds kInterruptPoll{50};
// Chunks of 64 KiB are written on while they are still in the CPU caches:
// writing a GiB into the page cache in 256 KiB pieces took five times the CPU
// of 32-64 KiB pieces on the build machine (dd), and more again under load.
constexpr long kReceiveBufferSize = 64L * 1024;
constexpr size_t kIdleHandles = 8;
constexpr int kMaxRedirects = 10;
// A redirect's own body is read (up to this much) so that its connection can serve the next hop.
constexpr size_t kRedirectBodyLimit = size_t{64} * 1024;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// First of the variables that is set and holds a usable proxy URL.
std::optional<std::string> env_proxy(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = env(name);
    if (!value) continue;
    auto parsed = parse_proxy_url(value);
    if (parsed.ok() && parsed.value()) return parsed.value();
    return std::nullopt;  // set but unusable: go direct, as without it
  }
  return std::nullopt;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && base::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

struct HttpClient::Shared {
  HttpClientOptions options;
  // With no proxy in the settings, the environment decides (read once at build).
  bool use_environment = true;
  std::optional<std::string> env_http;
  std::optional<std::string> env_https;
  std::optional<std::string> env_all;
  std::optional<std::string> no_proxy;
  CURLSH* share = nullptr;
  mutable std::mutex locks[CURL_LOCK_DATA_LAST];
  // Idle multi handles with the connections they keep alive. A request takes
  // one (the last one given back first, so a run's requests in a row find their
  // connection) and gives it back when its response goes away; the clones share
  // the pool, and each handle is driven by one thread at a time.
  mutable std::mutex pool_mutex;
  mutable std::vector<CURLM*> idle;

  ~Shared() {
    for (CURLM* multi : idle) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
  }

  CURLM* take_multi() const {
    {
      std::lock_guard lock(pool_mutex);
      if (!idle.empty()) {
        CURLM* multi = idle.back();
        idle.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }

  void give_back(CURLM* multi) const {
    {
      std::lock_guard lock(pool_mutex);
      if (idle.size() < kIdleHandles) {
        idle.push_back(multi);
        return;
      }
    }
    curl_multi_cleanup(multi);
  }

  // The proxy for a URL, "" for a direct connection.
  std::string proxy_for(std::string_view url) const {
    bool https = starts_with_ci(url, "https://");
    if (!use_environment) {
      const auto& chosen = https ? options.https_proxy : options.http_proxy;
      return chosen.value_or("");
    }
    const auto& by_scheme = https ? env_https : env_http;
    if (by_scheme) return *by_scheme;
    return env_all.value_or("");
  }
};

namespace {

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<const HttpClient::Shared*>(user)->locks[data].lock();
}

void share_unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<const HttpClient::Shared*>(user)->locks[data].unlock();
}

}  // namespace

Result<std::optional<std::string>> parse_proxy_url(std::string_view value) {
  std::string text = base::trim_copy(value);
  if (text.empty()) return std::optional<std::string>();
  if (text.find("://") == std::string::npos) text = "http://" + text;
  global_init();
  CURLU* url = curl_url();
  if (!url) return fail("Invalid proxy URL: out of memory");
  CURLUcode rc = curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  std::string scheme;
  std::string host;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = base::ascii_lower(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
    curl_free(part);
  }
  curl_url_cleanup(url);
  if (rc != CURLUE_OK) return fail(fmt::format("Invalid proxy URL: {}", curl_url_strerror(rc)));
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) {
    return fail("Invalid proxy URL: unsupported proxy scheme");
  }
  if (host.empty()) return fail("Invalid proxy URL: no host");
  return std::optional<std::string>(text);
}

struct HttpResponse::Impl {
  std::shared_ptr<const HttpClient::Shared> shared;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  Interrupt interrupt;

  // Head of the response block being received; the last one is the final response.
  uint16_t status = 0;
  HttpHeaders headers;  // names lowered
  bool head_done = false;

  // Body bytes: straight into the reader's buffer, overflow kept in pending.
  std::vector<char> pending;
  size_t pending_pos = 0;
  char* target = nullptr;
  size_t target_capacity = 0;
  size_t target_length = 0;
  bool paused = false;
  // While read_into waits: where the bytes go instead, and its failure.
  const HttpResponse::Sink* sink = nullptr;
  std::optional<Failure> sink_failure;

  bool finished = false;
  CURLcode result = CURLE_OK;
  // Set once the connection stands and the request is about to go out.
  std::optional<Clock::time_point> connected_at;

  ~Impl() {
    // An unfinished transfer's connection is closed here; a finished one stays in
    // the multi's cache. A head-only answer may need one more pass to count as finished.
    if (multi && easy && !finished && head_done) (void)step();
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) shared->give_back(multi);
    if (request_headers) curl_slist_free_all(request_headers);
  }

  std::optional<std::string_view> raw_header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (base::ascii_iequals(key, name)) return std::string_view(value);
    }
    return std::nullopt;
  }

  void on_header(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      headers.clear();
      status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        auto code = parse_unsigned(line.substr(space + 1, 3));
        if (code && *code < 1000) status = static_cast<uint16_t>(*code);
      }
    } else if (line.empty()) {
      if (status >= 200) head_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      headers.emplace_back(base::ascii_lower(line.substr(0, colon)), std::string(value));
    }
  }

  size_t on_body(const char* data, size_t length) {
    head_done = true;
    if (sink && pending_pos == pending.size()) {
      if (sink_failure) return 0;
      if (auto st = (*sink)(data, length); !st.ok()) {
        sink_failure = std::move(st).take_failure();
        return 0;  // ends the transfer
      }
      target_length += length;
      return length;
    }
    if (pending_pos < pending.size()) {
      // Hold the transfer until the reader drained what it already has.
      paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    size_t take = 0;
    if (target && length > 0) {
      take = std::min(length, target_capacity - target_length);
      std::memcpy(target + target_length, data, take);
      target_length += take;
    }
    pending.assign(data + take, data + length);
    pending_pos = 0;
    return length;
  }

  // One non-blocking pass of the transport; records the end of the transfer.
  Status step() {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) return fail(neutral_transport_text(curl_multi_strerror(mc)));
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        finished = true;
        result = msg->data.result;
      }
    }
    return {};
  }

  Status wait(Clock::duration remaining) {
    auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
    if (interrupt) limit = std::min(limit, kInterruptPoll);
    limit = std::max(limit, std::chrono::milliseconds(1));
    CURLMcode mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(limit.count()), nullptr);
    if (mc != CURLM_OK) return fail(neutral_transport_text(curl_multi_strerror(mc)));
    return {};
  }

  std::string failure_text() const {
    // The transport gives up on a compressed body that inflates faster than it
    // can be read (a decompression bomb): that is the payload's fault, not the network's.
    if (result == CURLE_OUT_OF_MEMORY && raw_header("content-encoding"))
      return std::string(msg::kInflatesWithoutBound);
    std::string detail =
        error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(result));
    return neutral_transport_text(detail);
  }

  bool interrupted() const { return interrupt && interrupt(); }

  // Connecting is bounded by the connect time-out (the transport enforces it);
  // from the moment the request goes out, the request time-out bounds the wait.
  Status wait_for_head() {
    const auto& o = shared->options;
    auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(o.request_timeout);
    auto deadline = Clock::now() + o.connect_timeout + o.request_timeout;
    bool deadline_from_request = false;
    while (true) {
      if (connected_at && !deadline_from_request) {
        deadline = *connected_at + o.request_timeout;
        deadline_from_request = true;
      }
      if (auto s = step(); !s.ok()) return s;
      if (head_done) return {};
      if (finished) {
        if (result != CURLE_OK) return fail(failure_text());
        head_done = true;
        return {};
      }
      if (interrupted()) return fail(std::string(msg::kCancelled));
      auto now = Clock::now();
      if (now >= deadline) return fail(timeout_text(budget, "waiting for the response"));
      if (auto s = wait(deadline - now); !s.ok()) return s;
    }
  }

  size_t take_pending(char* buffer, size_t capacity) {
    size_t n = std::min(capacity, pending.size() - pending_pos);
    if (n == 0) return 0;
    std::memcpy(buffer, pending.data() + pending_pos, n);
    pending_pos += n;
    if (pending_pos == pending.size()) {
      pending.clear();
      pending_pos = 0;
    }
    return n;
  }

  Result<size_t> read(char* buffer, size_t capacity) {
    if (capacity == 0) return size_t{0};
    size_t got = take_pending(buffer, capacity);
    if (got == capacity) return got;
    target = buffer;
    target_capacity = capacity;
    target_length = got;
    auto result_or =
        fill(std::chrono::duration_cast<std::chrono::milliseconds>(shared->options.request_timeout));
    target = nullptr;
    target_capacity = 0;
    if (!result_or.ok()) return std::move(result_or).take_failure();
    return target_length;
  }

  Result<size_t> read_into(const HttpResponse::Sink& into) {
    // Bytes a plain read() left over go first.
    if (pending_pos < pending.size()) {
      size_t n = pending.size() - pending_pos;
      if (auto st = into(pending.data() + pending_pos, n); !st.ok()) return std::move(st).take_failure();
      pending.clear();
      pending_pos = 0;
      return n;
    }
    sink = &into;
    target = nullptr;
    target_capacity = SIZE_MAX;
    target_length = 0;
    auto filled =
        fill(std::chrono::duration_cast<std::chrono::milliseconds>(shared->options.request_timeout));
    sink = nullptr;
    target_capacity = 0;
    size_t taken = std::exchange(target_length, 0);
    if (sink_failure) {
      Failure failure = std::move(*sink_failure);
      sink_failure.reset();
      return failure;
    }
    if (!filled.ok()) return std::move(filled).take_failure();
    return taken;
  }

  // Waits until the reader's buffer holds at least one byte or the body ended.
  Status fill(std::chrono::milliseconds budget) {
    if (paused && pending_pos == pending.size()) {
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);  // may deliver straight into the buffer
    }
    auto deadline = Clock::now() + budget;
    while (true) {
      if (target_length > 0) {
        // Take what is already there without waiting for more (a sink has
        // taken it already, and its caller looks at the cancel flag between calls).
        while (!sink && !finished && !paused && target_length < target_capacity) {
          size_t before = target_length;
          if (auto s = step(); !s.ok()) return s;
          if (target_length == before) break;
        }
        return {};
      }
      if (finished) return result == CURLE_OK ? Status() : Status(fail(failure_text()));
      if (auto s = step(); !s.ok()) return s;
      if (target_length > 0 || finished) continue;
      if (interrupted()) return fail(std::string(msg::kCancelled));
      auto now = Clock::now();
      if (now >= deadline) return fail(timeout_text(budget, "reading the response body"));
      if (auto s = wait(deadline - now); !s.ok()) return s;
    }
  }
};

namespace {

size_t header_callback(char* data, size_t size, size_t count, void* user) {
  size_t length = size * count;
  static_cast<HttpResponse::Impl*>(user)->on_header(std::string_view(data, length));
  return length;
}

size_t write_callback(char* data, size_t size, size_t count, void* user) {
  return static_cast<HttpResponse::Impl*>(user)->on_body(data, size * count);
}

int prereq_callback(void* user, char*, char*, int, int) {
  auto* impl = static_cast<HttpResponse::Impl*>(user);
  if (!impl->connected_at) impl->connected_at = Clock::now();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

uint16_t HttpResponse::status() const { return impl_->status; }

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  auto value = impl_->raw_header(name);
  if (!value || !is_visible_ascii(*value)) return std::nullopt;
  return std::string(*value);
}

std::optional<uint64_t> HttpResponse::content_length() const {
  if (auto encoding = impl_->raw_header("content-encoding")) {
    // The transport decodes the body, so the announced length is not what we read.
    if (!base::ascii_iequals(base::trim(*encoding), "identity") && !base::trim(*encoding).empty())
      return std::nullopt;
  }
  auto value = header("content-length");
  if (!value) return std::nullopt;
  return parse_unsigned(*value);
}

Result<size_t> HttpResponse::read(char* buffer, size_t capacity) { return impl_->read(buffer, capacity); }
Result<size_t> HttpResponse::read_into(const Sink& sink) { return impl_->read_into(sink); }

Result<std::string> HttpResponse::read_all(size_t max_bytes) {
  std::string body;
  std::vector<char> chunk(size_t{64} * 1024);
  while (true) {
    auto n = read(chunk.data(), chunk.size());
    if (!n.ok()) return std::move(n).take_failure();
    if (*n == 0) break;
    size_t room = max_bytes - body.size();
    body.append(chunk.data(), std::min(*n, room));
    if (body.size() >= max_bytes) break;
  }
  return body;
}

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  global_init();
  auto shared = std::make_shared<Shared>();
  shared->use_environment = !options.http_proxy && !options.https_proxy;
  if (shared->use_environment) {
    // HTTP_PROXY is not trusted in a CGI context, where a request header can set it.
    if (env("REQUEST_METHOD")) {
#ifndef _WIN32
      shared->env_http = env_proxy({"http_proxy"});
#endif
      // On Windows names match whatever their case: http_proxy is HTTP_PROXY there, so none is read.
    } else {
      shared->env_http = env_proxy({"HTTP_PROXY", "http_proxy"});
    }
    shared->env_https = env_proxy({"HTTPS_PROXY", "https_proxy"});
    shared->env_all = env_proxy({"ALL_PROXY", "all_proxy"});
    if (const char* no = env("NO_PROXY")) {
      shared->no_proxy = no;
    } else if (const char* lower = env("no_proxy")) {
      shared->no_proxy = lower;
    }
  }
  shared->options = std::move(options);
  shared->share = curl_share_init();
  if (!shared->share) return fail("Failed to set up the HTTP client: out of memory");
  curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, share_lock);
  curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, share_unlock);
  curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return HttpClient(std::move(shared));
}

const HttpClientOptions& HttpClient::options() const { return shared_->options; }

namespace {

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The absolute http(s) URL a Location header points to from `base`.
Result<std::string> redirect_target(const std::string& base, const std::string& location) {
  CURLU* u = curl_url();
  if (!u) return fail("Failed to follow a redirect: out of memory");
  std::string out;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, base.c_str(), 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u, CURLUPART_URL, location.c_str(), 0);
  char* scheme = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
  bool web = scheme && (base::ascii_iequals(scheme, "http") || base::ascii_iequals(scheme, "https"));
  curl_free(scheme);
  char* full = nullptr;
  if (rc == CURLUE_OK && web) rc = curl_url_get(u, CURLUPART_URL, &full, 0);
  if (full) out = full;
  curl_free(full);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK)
    return fail(neutral_transport_text(fmt::format("Bad redirect location: {}", curl_url_strerror(rc))));
  if (!web) return fail("Redirect to a protocol other than http or https refused");
  return out;
}

}  // namespace

// Redirects are followed here, hop by hop, so that each hop goes through the
// proxy (or none) that its own scheme and host call for.
Result<HttpResponse> HttpClient::send(std::string_view method, const std::string& url,
                                      const HttpHeaders& headers, const Interrupt& interrupt) const {
  std::string current = url;
  for (int hop = 0;; ++hop) {
    auto response = send_once(method, current, headers, interrupt);
    if (!response.ok() || !is_redirect(response->status())) return response;
    auto location = response->header("location");
    if (!location) return response;
    if (hop == kMaxRedirects) return fail(fmt::format("Maximum ({}) redirects followed", kMaxRedirects));
    auto next = redirect_target(current, *location);
    if (!next.ok()) return std::move(next).take_failure();
    // What was asked for over TLS is never read over plain http.
    if (starts_with_ci(current, "https://") && !starts_with_ci(*next, "https://")) {
      return fail(std::string(msg::kInsecureRedirect));
    }
    (void)response->read_all(kRedirectBodyLimit);
    current = std::move(next).value();
  }
}

std::string url_without_password(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  size_t start = scheme_end + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon));
  out += authority.substr(at);
  if (end != std::string_view::npos) out += url.substr(end);
  return out;
}

Result<HttpResponse> HttpClient::send_once(std::string_view method, const std::string& url,
                                           const HttpHeaders& headers, const Interrupt& interrupt) const {
  auto impl = std::make_unique<HttpResponse::Impl>();
  impl->shared = shared_;
  impl->interrupt = interrupt;
  impl->multi = shared_->take_multi();
  impl->easy = curl_easy_init();
  if (!impl->multi || !impl->easy) return fail("Failed to set up the HTTP request: out of memory");
  CURL* h = impl->easy;
  const auto& o = shared_->options;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 15L);
  curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 8L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 90L);
  long verify = o.verify_tls ? 1L : 0L;
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verify);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, o.verify_tls ? 2L : 0L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, o.verify_tls ? 2L : 0L);
  if (o.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, o.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, br");
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  std::string proxy = shared_->proxy_for(url);
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());  // "" also stops libcurl's own environment lookup
  if (const auto& no_proxy = shared_->no_proxy; shared_->use_environment && no_proxy) {
    curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy->c_str());
  }
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  impl->request_headers = curl_slist_append(impl->request_headers, "Accept: */*");
  for (const auto& [name, value] : headers) {
    impl->request_headers =
        curl_slist_append(impl->request_headers, fmt::format("{}: {}", name, value).c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, impl->request_headers);
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_callback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, impl.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_callback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, impl.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl->error_buffer);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, prereq_callback);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, impl.get());
  if (curl_multi_add_handle(impl->multi, h) != CURLM_OK) return fail("Failed to start the HTTP request");
  if (auto s = impl->wait_for_head(); !s.ok()) return std::move(s).take_failure();
  return HttpResponse(std::move(impl));
}

}  // namespace zr::download
