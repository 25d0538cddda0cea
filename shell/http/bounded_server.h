#pragma once
// The http shell's server with bounds on what one client can make it hold:
// a request body of at most kMaxRequestBodyBytes, declared up front, and a
// deadline for a whole request (line, headers and body). Without them one
// client could have a huge body read whole, or a few connections that send a
// header line now and then could hold every worker so the page got no answer.
//
// The server reads its connections itself (the library's request handling on
// a stream of ours), on Linux and Windows alike: every read of a request waits
// at most until that request's deadline, which starts when a worker starts
// reading the request, so time spent queued for a worker is not counted.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace zr::shell::http {

inline constexpr std::size_t kMaxRequestBodyBytes = std::size_t{4} << 20;

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(std::chrono::milliseconds deadline);
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // Called by a handler: takes the connection it is serving away from the
  // server, which then writes nothing more on it (the handler's response is
  // dropped), leaves it open and frees the worker. The caller owns the socket
  // from now on and closes it. INVALID_SOCKET on a thread of no connection.
  static socket_t take_connection();

 private:
  struct Connection;
  class Stream;
  class Queue;
  using Clock = std::chrono::steady_clock;

  bool process_and_close_socket(socket_t sock) override;
  static HandlerResponse check_body(const httplib::Request& req, httplib::Response& res);
  bool wait_for_request(socket_t sock, Clock::time_point give_up) const;

  static thread_local Connection* current_connection;            // the connection this worker serves
  static thread_local Clock::time_point connection_accepted_at;  // when the worker's connection was accepted

  const std::chrono::milliseconds deadline_;
};

}  // namespace zr::shell::http
