/*
 * Fans each published message out as a copy into one queue per client, which next() drains for
 * that client. One mutex guards the client list, the queues and the closed flag, and one condition
 * variable wakes all the waiting readers.
 */
#include "shell/http/event_stream.h"

#include <algorithm>

namespace zr::shell::http {

std::shared_ptr<EventStream::Client> EventStream::connect() {
  auto client = std::make_shared<Client>();
  std::lock_guard lock(mutex_);
  clients_.push_back(client);
  return client;
}

void EventStream::disconnect(const std::shared_ptr<Client>& client) {
  std::lock_guard lock(mutex_);
  clients_.remove(client);
}

void EventStream::publish(const std::string& message) {
  std::lock_guard lock(mutex_);
  // One SSE message; a JSON text has no line breaks, but keep the frame sound.
  std::string frame;
  std::size_t start = 0;
  while (true) {
    // Each line of the message gets its own data line: "a\nb" becomes "data: a\ndata: b\n", then
    // the blank line that ends the event. An empty message still yields one data line.
    auto nl = message.find('\n', start);
    frame +=
        "data: " + message.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  frame += "\n";
  for (auto& c : clients_) c->pending_.push_back(frame);
  changed_.notify_all();
}

void EventStream::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<std::string> EventStream::next(Client& client, std::chrono::milliseconds idle_wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, idle_wait, [&] { return closed_ || !client.pending_.empty(); });
  // Closing wins over queued frames: whatever is still pending is not delivered.
  if (closed_) return std::nullopt;
  std::string out;
  while (!client.pending_.empty()) {
    out += client.pending_.front();
    client.pending_.pop_front();
  }
  return out;
}

}  // namespace zr::shell::http
