#pragma once
// The http shell's server with bounds on what one client can make it hold:
// a request body of at most kMaxRequestBodyBytes, declared up front, and a
// deadline for a whole request (line, headers and body). Without them one
// client could have a huge body read whole, or a few connections that send a
// header line now and then could hold every worker so the page got no answer.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace zr::shell::http {

inline constexpr std::size_t kMaxRequestBodyBytes = std::size_t{4} << 20;

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(std::chrono::milliseconds deadline);
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // The port bound, before listening: its accepted connections are watched.
  void watch_port(int port) { port_ = port; }

  // Called by a handler once its request is read whole (a command may then
  // take as long as it needs). On a thread of no connection it does nothing.
  static void request_read();

 private:
  struct Connection;
  class Queue;
  using Clock = std::chrono::steady_clock;

  // All three with mutex_ held.
  void arm(Connection& c);
  void add(Connection& c);
  void remove(Connection& c);
  static HandlerResponse check_body(const httplib::Request& req, httplib::Response& res);
  static void response_written();
  void watch();

  static thread_local Connection* current_;  // the connection this worker serves

  const std::chrono::milliseconds deadline_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<Connection*> connections_;
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace zr::shell::http
