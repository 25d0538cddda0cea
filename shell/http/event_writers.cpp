#include "shell/http/event_writers.h"

#include <string>

#include "shell/http/socket_io.h"

namespace zr::shell::http {
namespace {

// A client that takes no bytes for this long is let go.
constexpr std::chrono::milliseconds kWriteLimit{5000};

// The body runs until the connection ends: no length, no chunks.
constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream\r\n"
    "Cache-Control: no-cache\r\n"
    "Connection: close\r\n"
    "\r\n"
    ": connected\n\n";

}  // namespace

EventWriters::EventWriters(EventStream& events, std::chrono::milliseconds keep_alive_interval)
    : events_(events), keep_alive_interval_(keep_alive_interval) {}

EventWriters::~EventWriters() { join(); }

bool EventWriters::start(socket_t sock) {
  std::lock_guard lock(mutex_);
  if (live_locked() >= kMaxStreams) return false;
  // Connected here, so no event published after the request was taken is missed.
  auto client = events_.connect();
  Stream& stream = streams_.emplace_back();
  stream.sock = sock;
  try {
    stream.thread = std::thread([this, &stream, client] { serve(stream, client); });
  } catch (...) {
    streams_.pop_back();
    events_.disconnect(client);
    return false;
  }
  return true;
}

void EventWriters::serve(Stream& stream, const std::shared_ptr<EventStream::Client>& client) {
  auto last_write = std::chrono::steady_clock::now();
  bool alive = send_all(stream.sock, kHead, kWriteLimit);
  while (alive && !stream.gone) {
    auto frame = events_.next(*client, kHangupPoll);
    if (!frame) break;  // the shell stops
    const auto now = std::chrono::steady_clock::now();
    if (frame->empty() && now - last_write >= keep_alive_interval_) *frame = ": keep-alive\n\n";
    if (!frame->empty()) {
      alive = send_all(stream.sock, *frame, kWriteLimit);
      last_write = now;
    }
    alive = alive && !peer_closed(stream.sock);
  }
  events_.disconnect(client);
  std::lock_guard lock(mutex_);
  shut_down_socket(stream.sock);
  close_socket(stream.sock);
  stream.ended = true;
}

// Streams still open, joining those whose thread has ended. A stream whose
// client has gone is told to end and not counted: a page that reloads quickly
// never waits for the writer's next look.
std::size_t EventWriters::live_locked() {
  std::size_t live = 0;
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (it->ended) {
      // Its last step is releasing the lock we hold, so the join waits at most for that.
      it->thread.join();
      it = streams_.erase(it);
      continue;
    }
    if (!it->gone && peer_closed(it->sock)) it->gone = true;
    if (!it->gone) ++live;
    ++it;
  }
  return live;
}

void EventWriters::join() {
  std::list<Stream> streams;
  {
    std::lock_guard lock(mutex_);
    streams.splice(streams.end(), streams_);
  }
  for (auto& s : streams)
    if (s.thread.joinable()) s.thread.join();
}

}  // namespace zr::shell::http
