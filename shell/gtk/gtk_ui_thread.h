#pragma once
// Running work on the GTK main loop from any thread, and waiting for it.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace zr::shell::gtk {

// Queues work on the default main context (never inline). Any thread.
void post_to_main_loop(std::function<void()> work);

class UiThread {
 public:
  // Call on the thread that runs the GTK main loop.
  void bind() { id_ = std::this_thread::get_id(); }
  bool current() const { return std::this_thread::get_id() == id_; }
  // Set once the loop has ended: waiting for the loop would never return.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  // Runs fn on the UI thread and returns its value; none when the loop ended
  // before it could run.
  template <class Fn>
  auto call(Fn fn) -> std::optional<decltype(fn())> {
    using T = decltype(fn());
    if (current()) return fn();
    if (stopped_) return std::nullopt;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_main_loop([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stopped_) return std::nullopt;
    }
    return future.get();
  }

 private:
  std::thread::id id_;
  std::atomic<bool> stopped_{false};
};

}  // namespace zr::shell::gtk
