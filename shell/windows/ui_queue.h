#pragma once
// Running work on the window's thread from any thread: a queue drained when
// the window gets its wake-up message, and a blocking call built on it.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/common/ui_call.h"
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
    return call_on_ui_thread(
        current(), stopped_, [this](std::function<void()> work) { post(std::move(work)); }, std::move(fn));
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
