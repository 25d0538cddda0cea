#pragma once
// A blocking HTTP/1.1 client with pull-style body reads. Every blocking step
// (sending a request and waiting for its response head, and each read of the
// body) has its own deadline, so a slow but steady download is never cut off
// as a whole. The transport is libcurl; none of its types appear here.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zr::download {

struct HttpClientOptions {
  std::chrono::milliseconds request_timeout{30000};
  std::chrono::milliseconds connect_timeout{30000};
  bool verify_tls = true;
  // Proxy URLs (already checked by parse_proxy_url); with neither set, the
  // usual proxy environment variables apply.
  std::optional<std::string> http_proxy;
  std::optional<std::string> https_proxy;
  // A PEM bundle used as the only trust anchors (tests with a private CA); the system set otherwise.
  std::optional<std::string> ca_file;
};

// Reads a proxy setting: trimmed, "http://" assumed without a scheme. Empty
// gives none. The error text never repeats the value (it may hold a password).
Result<std::optional<std::string>> parse_proxy_url(std::string_view value);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// Polled while a request waits for the network; true ends the wait with "Cancelled by user".
using Interrupt = std::function<bool()>;

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  uint16_t status() const;
  // Value of a header of the final response, only when every byte is visible ASCII or tab.
  std::optional<std::string> header(std::string_view name) const;
  // The announced body length; unknown for a decoded (compressed) body.
  std::optional<uint64_t> content_length() const;
  // Reads the next bytes of the body; 0 means the end. Waits at most the
  // request time-out for data, and returns early with "Cancelled by user"
  // once the send's interrupt says so.
  Result<size_t> read(char* buffer, size_t capacity);
  // Hands the body's next bytes to `sink` as the transport receives them, with
  // no copy in between; waits as read() does and returns how many bytes the
  // sink took (0: the end). A sink's failure ends the transfer and is returned.
  using Sink = std::function<Status(const char* data, size_t size)>;
  Result<size_t> read_into(const Sink& sink);
  // Reads the rest of the body, at most max_bytes of it (the rest is dropped).
  Result<std::string> read_all(size_t max_bytes);

  struct Impl;

 private:
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class HttpClient {
 public:
  // Fails with the client's error text when the transport cannot be set up.
  static Result<HttpClient> create(HttpClientOptions options);

  // Sends GET or HEAD with the given extra headers and waits for the final
  // response head (redirects followed, at most 10, each hop with its own proxy).
  // Requests of a client and its copies reuse idle connections.
  Result<HttpResponse> send(std::string_view method, const std::string& url, const HttpHeaders& headers = {},
                            const Interrupt& interrupt = {}) const;

  const HttpClientOptions& options() const;

  struct Shared;

 private:
  explicit HttpClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
  Result<HttpResponse> send_once(std::string_view method, const std::string& url, const HttpHeaders& headers,
                                 const Interrupt& interrupt) const;
  std::shared_ptr<const Shared> shared_;
};

// The URL as it may be shown or logged: "http://user@host/..." for
// "http://user:secret@host/..." (the user stays, the password goes).
std::string url_without_password(std::string_view url);

// "404 Not Found", or "<n> <unknown status code>" for a code without a standard phrase.
std::string status_text(uint16_t code);

// True when every byte is visible ASCII (0x20-0x7E) or a tab.
bool is_visible_ascii(std::string_view value);

// A decimal unsigned 64-bit number with one optional leading "+", nothing else.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// True when a resumed response's Content-Range starts at `start` ("bytes S-E/...").
bool validate_content_range(std::optional<std::string_view> value, std::uint64_t start);

}  // namespace zr::download
