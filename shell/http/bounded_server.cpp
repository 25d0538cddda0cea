#include "shell/http/bounded_server.h"

#ifndef _WIN32
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "shell/http/socket_io.h"

namespace zr::shell::http {

struct BoundedServer::Connection {
  socket_t sock = INVALID_SOCKET;
  Clock::time_point deadline = Clock::time_point::max();  // of the request being read
  bool expired = false;                                   // a read reached the deadline: the request is cut
  bool taken = false;                                     // a handler owns the socket now
  bool close_after_response = false;
};

thread_local BoundedServer::Connection* BoundedServer::current_connection = nullptr;
thread_local BoundedServer::Clock::time_point BoundedServer::connection_accepted_at{};

namespace {

using std::chrono::milliseconds;

// How often a worker waiting for the next request looks whether the server stops.
constexpr milliseconds kStopPoll{50};

bool carries_body(const std::string& method) {
  // The methods whose body the library reads.
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

milliseconds timeout_of(time_t sec, time_t usec) {
  return milliseconds(static_cast<milliseconds::rep>(sec) * 1000 +
                      static_cast<milliseconds::rep>(usec) / 1000);
}

void numeric_address(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(),
                  static_cast<socklen_t>(host.size()), service.data(), static_cast<socklen_t>(service.size()),
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host.data();
  std::from_chars(service.data(), service.data() + std::strlen(service.data()), port);
}

}  // namespace

// The library's request handling reads and writes through this: every read
// waits at most until the request's deadline, and once a handler has taken the
// connection nothing more is written.
class BoundedServer::Stream final : public httplib::Stream {
 public:
  Stream(Connection& c, milliseconds read_timeout, milliseconds write_timeout)
      : c_(c), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  bool is_readable() const override { return buffered() > 0 || wait_for_data(); }

  bool is_writable() const override { return writable() && wait_writable(c_.sock, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered() == 0) {
      if (!wait_for_data()) return -1;
      // Lines are read a byte at a time: fill the buffer, except for a large read.
      if (size >= buffer_.size()) return receive_some(c_.sock, ptr, size);
      const long n = receive_some(c_.sock, buffer_.data(), buffer_.size());
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, buffered());
    std::memcpy(ptr, buffer_.data() + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!writable() || !wait_writable(c_.sock, write_timeout_)) return -1;
    return send_some(c_.sock, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(c_.sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      numeric_address(address, length, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(c_.sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      numeric_address(address, length, ip, port);
  }

  socket_t socket() const override { return c_.sock; }

 private:
  std::size_t buffered() const { return end_ - start_; }
  bool writable() const { return !c_.taken && !c_.expired; }

  // Waits for bytes at most the read time-out and never past the deadline.
  bool wait_for_data() const {
    const auto left = std::chrono::duration_cast<milliseconds>(c_.deadline - Clock::now());
    if (left <= milliseconds(0)) {
      c_.expired = true;
      return false;
    }
    if (wait_readable(c_.sock, std::min(left, read_timeout_))) return true;
    if (c_.deadline <= Clock::now()) c_.expired = true;
    return false;
  }

  Connection& c_;
  const milliseconds read_timeout_;
  const milliseconds write_timeout_;
  std::array<char, 4096> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// The library's thread pool, each connection stamped with the time of its accept.
class BoundedServer::Queue : public httplib::TaskQueue {
 public:
  Queue() : pool_(CPPHTTPLIB_THREAD_POOL_COUNT) {}
  void enqueue(std::function<void()> fn) override {
    // On the listening thread, right after the accept.
    pool_.enqueue([accepted = Clock::now(), fn = std::move(fn)] {
      connection_accepted_at = accepted;
      fn();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
};

BoundedServer::BoundedServer(std::chrono::milliseconds deadline) : deadline_(deadline) {
  new_task_queue = [] { return new Queue; };
  set_payload_max_length(kMaxRequestBodyBytes);
  set_pre_routing_handler(check_body);
}

BoundedServer::~BoundedServer() = default;

socket_t BoundedServer::take_connection() {
  Connection* c = current_connection;
  if (c == nullptr) return INVALID_SOCKET;
  c->taken = true;
  return c->sock;
}

// Waits for the first byte of the next request until `give_up`, or until the
// server stops. Bytes already there are taken however late it is.
bool BoundedServer::wait_for_request(socket_t sock, Clock::time_point give_up) const {
  while (svr_sock_ != INVALID_SOCKET) {
    const auto left = std::chrono::duration_cast<milliseconds>(give_up - Clock::now());
    if (wait_readable(sock, std::clamp(left, milliseconds(0), kStopPoll))) return true;
    if (left <= milliseconds(0)) return false;
  }
  return false;
}

// One connection, its requests one after another. The first request's wait
// for its first byte counts from the accept, so connections that send nothing
// while they wait for a worker are let go as soon as a worker looks at them;
// each request's deadline counts from the moment its bytes are there to read.
bool BoundedServer::process_and_close_socket(socket_t sock) {
  Connection c;
  c.sock = sock;
  current_connection = &c;
  const milliseconds read_timeout = timeout_of(read_timeout_sec_, read_timeout_usec_);
  const milliseconds write_timeout = timeout_of(write_timeout_sec_, write_timeout_usec_);
  const milliseconds keep_alive = timeout_of(keep_alive_timeout_sec_, 0);
  bool ret = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    auto give_up = Clock::now() + keep_alive;
    if (left == keep_alive_max_count_) give_up = std::min(give_up, connection_accepted_at + deadline_);
    if (!wait_for_request(sock, give_up)) break;
    c.deadline = Clock::now() + deadline_;
    Stream stream(c, read_timeout, write_timeout);
    bool closed = false;
    ret = process_request(stream, left == 1, closed, nullptr);
    if (!ret || closed || c.taken || c.expired || c.close_after_response) break;
  }
  current_connection = nullptr;
  if (!c.taken) {
    shut_down_socket(sock);
    close_socket(sock);
  }
  return ret;
}

// Before a byte of a body is read: its length must be declared and within
// bounds (the library would read a chunked body, or one that runs to the
// connection's end, without a limit). A refused request's connection is
// closed after the answer, as its body stays unread.
httplib::Server::HandlerResponse BoundedServer::check_body(const httplib::Request& req,
                                                           httplib::Response& res) {
  if (!carries_body(req.method)) return HandlerResponse::Unhandled;
  const std::string length = req.get_header_value("Content-Length");
  unsigned long long bytes = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
  const bool declared = !length.empty() && ec == std::errc() && end == length.data() + length.size() &&
                        !req.has_header("Transfer-Encoding");
  if (declared && bytes <= kMaxRequestBodyBytes) return HandlerResponse::Unhandled;
  res.status = declared ? 413 : 411;
  res.set_content(declared ? "Request body too large" : "Length required", "text/plain");
  res.set_header("Connection", "close");
  if (Connection* c = current_connection) c->close_after_response = true;
  return HandlerResponse::Handled;
}

}  // namespace zr::shell::http
