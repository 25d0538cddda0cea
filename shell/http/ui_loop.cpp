/*
 * Passes work from posting threads to the one in run() through a queue and a quit flag that share
 * one mutex.
 */
#include "shell/http/ui_loop.h"

namespace zr::shell::http {

void UiLoop::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (quit_) return;
  queue_.push_back(std::move(work));
  changed_.notify_all();
}

void UiLoop::run() {
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (quit_) {
        queue_.clear();
        return;
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run with the mutex released, so an item may itself call post() or quit() without deadlock.
    work();
  }
}

void UiLoop::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  changed_.notify_all();
}

}  // namespace zr::shell::http
