#pragma once
// Writes each open /events stream from a thread of its own, so streams never
// hold one of the server's workers (which the commands need), and looks at
// the connection between events, so a client that went away is let go within
// kHangupPoll instead of at the next keep-alive.
#include <httplib.h>  // socket_t

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/http/event_stream.h"

namespace zr::shell::http {

class EventWriters {
 public:
  static constexpr std::size_t kMaxStreams = 32;
  static constexpr std::chrono::milliseconds kHangupPoll{50};

  EventWriters(EventStream& events, std::chrono::milliseconds keep_alive_interval);
  // Waits for every stream's thread (close the EventStream first to end them).
  ~EventWriters();
  EventWriters(const EventWriters&) = delete;
  EventWriters& operator=(const EventWriters&) = delete;

  // Sends the response head on `sock` and every event published from now on,
  // until the client goes or the EventStream closes; the socket is then
  // closed. False when kMaxStreams streams are open (streams whose client has
  // gone do not count) or no thread can be started: the socket is left to the caller.
  bool start(socket_t sock);

  // Waits until every stream has ended.
  void join();

 private:
  struct Stream {
    socket_t sock;
    std::atomic<bool> gone{false};  // its client went away: the thread is ending
    bool ended = false;             // the socket is closed (under mutex_)
    std::thread thread;
  };

  void serve(Stream& stream, const std::shared_ptr<EventStream::Client>& client);
  std::size_t live_locked();

  EventStream& events_;
  const std::chrono::milliseconds keep_alive_interval_;
  std::mutex mutex_;
  std::list<Stream> streams_;
};

}  // namespace zr::shell::http
