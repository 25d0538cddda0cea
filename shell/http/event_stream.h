#pragma once
// Server-Sent Events to every connected /events client.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zr::shell::http {

class EventStream {
 public:
  class Client;

  // A new client that receives every event published from now on.
  std::shared_ptr<Client> connect();
  void disconnect(const std::shared_ptr<Client>& client);

  // Queues one "data: <message>" for every client. Any thread.
  void publish(const std::string& message);

  // Wakes every client for good; next() then answers none.
  void close();

  // The next SSE frame for `client`: waits until an event is queued, the
  // stream is closed (none) or `idle_wait` passes (an empty keep-alive text).
  std::optional<std::string> next(Client& client, std::chrono::milliseconds idle_wait);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Client>> clients_;
  bool closed_ = false;
};

class EventStream::Client {
 private:
  friend class EventStream;
  std::deque<std::string> pending_;
};

}  // namespace zr::shell::http
