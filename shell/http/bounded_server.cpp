#include "shell/http/bounded_server.h"

#ifndef _WIN32
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace zr::shell::http {

struct BoundedServer::Connection {
  BoundedServer* server = nullptr;
  // A duplicate of the worker's socket, closed only once the worker is done
  // with it, so the watchdog never shuts a number reused by a newer
  // connection. INVALID_SOCKET: not found (Windows), no deadline.
  socket_t sock = INVALID_SOCKET;
  Clock::time_point deadline;
  bool armed = false;
  bool close_after_response = false;
};

thread_local BoundedServer::Connection* BoundedServer::current_ = nullptr;

namespace {

void shut_down(socket_t sock) {
#ifdef _WIN32
  ::shutdown(sock, SD_BOTH);
#else
  ::shutdown(sock, SHUT_RDWR);
#endif
}

bool carries_body(const std::string& method) {
  // The methods whose body the library reads.
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

#ifndef _WIN32
// The library hands a worker its connection without telling anyone else the
// socket. It sets each accepted socket's receive time-out (which its own
// reads, made after a poll, never wait on) to whole seconds just before it
// queues the connection; the one socket on our port whose time-out has no
// fraction is therefore the connection being queued. It is claimed by adding
// a microsecond (which the kernel keeps as one clock tick). Returns a
// duplicate, or -1.

int claim_accepted_socket(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
    const int s = static_cast<int>(fd);
    struct stat st {};
    if (fstat(s, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    len = sizeof peer;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;  // the listening socket
    timeval timeout{};
    len = sizeof timeout;
    if (getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, &len) != 0 || timeout.tv_usec != 0) continue;
    timeout.tv_usec = 1;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    found = ::dup(s);
    break;
  }
  closedir(fds);
  return found;
}
#endif

}  // namespace

// The library's thread pool, with each connection registered with the
// watchdog while its worker serves it.
class BoundedServer::Queue : public httplib::TaskQueue {
 public:
  explicit Queue(BoundedServer& server) : server_(server), pool_(CPPHTTPLIB_THREAD_POOL_COUNT) {}
  void enqueue(std::function<void()> fn) override {
    // On the listening thread, right after the accept.
    auto c = std::make_shared<Connection>();
    c->server = &server_;
#ifndef _WIN32
    c->sock = claim_accepted_socket(server_.port_);
#endif
    if (c->sock != INVALID_SOCKET) {
      std::lock_guard lock(server_.mutex_);
      server_.add(*c);
    }
    pool_.enqueue([c, fn = std::move(fn)] {
      current_ = c.get();
      fn();
      current_ = nullptr;
      if (c->sock == INVALID_SOCKET) return;
      {
        std::lock_guard lock(c->server->mutex_);
        c->server->remove(*c);
      }
#ifndef _WIN32
      ::close(c->sock);
#endif
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  BoundedServer& server_;
  httplib::ThreadPool pool_;
};

BoundedServer::BoundedServer(std::chrono::milliseconds deadline) : deadline_(deadline) {
  new_task_queue = [this] { return new Queue(*this); };
  set_payload_max_length(kMaxRequestBodyBytes);
  set_pre_routing_handler(check_body);
  set_logger([](const httplib::Request&, const httplib::Response&) { response_written(); });
  watchdog_ = std::thread([this] { watch(); });
}

BoundedServer::~BoundedServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watchdog_.join();
}

void BoundedServer::request_read() {
  Connection* c = current_;
  if (!c) return;
  std::lock_guard lock(c->server->mutex_);
  c->armed = false;
}

// Before a byte of a body is read: its length must be declared and within
// bounds (the library would read a chunked body, or one that runs to the
// connection's end, without a limit). A refused request's connection is
// closed after the answer, as its body stays unread.
httplib::Server::HandlerResponse BoundedServer::check_body(const httplib::Request& req,
                                                           httplib::Response& res) {
  if (!carries_body(req.method)) {
    request_read();
    return HandlerResponse::Unhandled;
  }
  const std::string length = req.get_header_value("Content-Length");
  unsigned long long bytes = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
  const bool declared = !length.empty() && ec == std::errc() && end == length.data() + length.size() &&
                        !req.has_header("Transfer-Encoding");
  if (declared && bytes <= kMaxRequestBodyBytes) return HandlerResponse::Unhandled;
  res.status = declared ? 413 : 411;
  res.set_content(declared ? "Request body too large" : "Length required", "text/plain");
  res.set_header("Connection", "close");
  if (Connection* c = current_) {
    std::lock_guard lock(c->server->mutex_);
    c->close_after_response = true;
  }
  return HandlerResponse::Handled;
}

// After each answer: the connection's next request gets a fresh deadline, or
// a refused one's connection ends here.
void BoundedServer::response_written() {
  Connection* c = current_;
  if (!c || c->sock == INVALID_SOCKET) return;
  std::lock_guard lock(c->server->mutex_);
  if (c->close_after_response) {
    c->armed = false;
    shut_down(c->sock);
  } else {
    c->server->arm(*c);
  }
}

void BoundedServer::add(Connection& c) {
  connections_.insert(&c);
  arm(c);
}

void BoundedServer::remove(Connection& c) { connections_.erase(&c); }

void BoundedServer::arm(Connection& c) {
  c.deadline = Clock::now() + deadline_;
  c.armed = true;
  changed_.notify_all();
}

// Cuts every connection whose request is not read whole by its deadline; the
// worker's blocked read then ends and the worker is free again.
void BoundedServer::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    auto next = now + std::chrono::seconds(1);
    for (Connection* c : connections_) {
      if (!c->armed) continue;
      if (c->deadline <= now) {
        c->armed = false;
        shut_down(c->sock);
      } else {
        next = std::min(next, c->deadline);
      }
    }
    changed_.wait_until(lock, next);
  }
}

}  // namespace zr::shell::http
