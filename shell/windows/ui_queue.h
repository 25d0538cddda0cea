#pragma once
// Running work on the window's thread from any thread: a queue drained when
// the window gets its wake-up message, and a blocking call built on it.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/windows/win32.h"

namespace zr::shell::windows {

class UiQueue {
 public:
  // On the UI thread, before anything is posted that must run.
  void bind_thread() { thread_ = GetCurrentThreadId(); }
  // The window whose `message` wakes the queue; work posted before runs then.
  void bind_window(HWND window, UINT message);
  bool current() const { return GetCurrentThreadId() == thread_; }

  // Queues work (never runs it inline). Any thread; dropped once stopped.
  void post(std::function<void()> work);
  // Runs what is queued; on the UI thread, when the wake-up message arrives.
  void run_pending();
  // The loop ended: queued and later work is dropped, waiting calls give up.
  void stop();
  bool stopped() const { return stopped_; }

  // Runs fn on the UI thread and returns its value; none when the loop ended
  // before it ran.
  template <class Fn>
  auto call(Fn fn) -> std::optional<decltype(fn())> {
    using T = decltype(fn());
    if (current()) return fn();
    if (stopped_) return std::nullopt;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stopped_) return std::nullopt;
    }
    return future.get();
  }

 private:
  void wake_locked();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  DWORD thread_ = 0;
  bool woken_ = false;
  std::atomic<bool> stopped_{false};
};

}  // namespace zr::shell::windows
