#pragma once
// The shell's UI thread: a queue of work run one item at a time on the
// thread that calls run(), like a window system's event loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zr::shell::http {

class UiLoop {
 public:
  // Queues work; dropped once the loop has ended. Any thread.
  void post(std::function<void()> work);
  // Runs queued work until quit(); then drops what is left.
  void run();
  // Ends the loop after the item that is running. Any thread.
  void quit();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

}  // namespace zr::shell::http
