#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 whose every answer is scripted by the
// test: it can drop a connection mid-body, stall, trickle, send wrong ranges or
// refuse a method. One thread per connection; everything stops in the destructor.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/download/loopback_socket.h"

namespace zr::testing {

struct HttpRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names lowered

  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

class Connection {
 public:
  Connection(Socket fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  // Writes all bytes; false when the peer went away or the server stops.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      long n = send_some(fd_, bytes);
      if (n < 0) return false;
      if (n == 0) {
        // The peer reads no more for now: wait in slices, so that stopping ends the wait.
        if (stopping_) return false;
        wait_writable(fd_, 20);
        continue;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Waits, in short slices so that the server can stop meanwhile; false when stopping.
  bool pause(std::chrono::milliseconds total) {
    auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
      if (stopping_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping_;
  }
  // Waits until the client closes its side (or the server stops).
  void wait_for_close() {
    char buf[256];
    while (!stopping_) {
      if (wait_readable(fd_, 20) && recv_some(fd_, buf, sizeof buf) <= 0) return;
    }
  }
  bool stopping() const { return stopping_; }

 private:
  Socket fd_;
  const std::atomic<bool>& stopping_;
};

// Handles one request; answers true to keep the connection open for the next one.
using Handler = std::function<bool(const HttpRequest&, Connection&)>;

class ScriptedServer {
 public:
  explicit ScriptedServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = bind_loopback(0, 64);
    port_ = local_port(listen_fd_);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~ScriptedServer() {
    stopping_ = true;
    accept_thread_.join();
    close_socket(listen_fd_);
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Connections accepted so far.
  int connections() const { return accepted_; }
  size_t count(const std::string& method) const {
    size_t n = 0;
    for (const auto& r : requests()) n += r.method == method;
    return n;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      if (!wait_readable(listen_fd_, 20)) continue;
      Socket fd = accept_socket(listen_fd_);
      if (fd == kNoSocket) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Reads one request head; none when the peer closed or the server stops.
  std::optional<HttpRequest> read_request(Socket fd, std::string& buffer) {
    while (buffer.find("\r\n\r\n") == std::string::npos) {
      if (stopping_) return std::nullopt;
      if (!wait_readable(fd, 20)) continue;
      char chunk[4096];
      long n = recv_some(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    size_t end = buffer.find("\r\n\r\n");
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    HttpRequest request;
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t s1 = first.find(' ');
    size_t s2 = first.find(' ', s1 + 1);
    request.method = first.substr(0, s1);
    request.path = first.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t next = head.find("\r\n", pos);
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(pos, next - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = line.find_first_not_of(' ', colon + 1);
        request.headers[name] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = next + 2;
    }
    return request;
  }

  void serve(Socket fd) {
    Connection conn(fd, stopping_);
    std::string buffer;
    while (true) {
      const std::optional<HttpRequest> request = read_request(fd, buffer);
      if (!request) break;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
      }
      if (!handler_(*request, conn)) break;
    }
    shutdown_socket(fd);
    close_socket(fd);
  }

  Handler handler_;
  Socket listen_fd_ = kNoSocket;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<HttpRequest> requests_;
};

// Builds a response head.
inline std::string response_head(int status, const std::string& reason,
                                 const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& [name, value] : headers) out.append(name).append(": ").append(value).append("\r\n");
  return out + "\r\n";
}

// A complete response with a body and its length.
inline bool send_simple(Connection& conn, int status, const std::string& body,
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
  headers.emplace_back("Content-Length", std::to_string(body.size()));
  return conn.send(response_head(status, status == 200 ? "OK" : "Status", headers)) && conn.send(body);
}

}  // namespace zr::testing
