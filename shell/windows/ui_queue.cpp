#include "shell/windows/ui_queue.h"

namespace zr::shell::windows {

void UiQueue::bind_window(HWND window, UINT message) {
  std::lock_guard lock(mutex_);
  window_ = window;
  message_ = message;
  if (!queue_.empty()) wake_locked();
}

void UiQueue::post(std::function<void()> work) {
  if (stopped_) return;
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  wake_locked();
}

void UiQueue::wake_locked() {
  // One wake-up message at a time: run_pending takes everything queued.
  if (window_ == nullptr || woken_) return;
  woken_ = PostMessageW(window_, message_, 0, 0) != 0;
}

void UiQueue::run_pending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    woken_ = false;
  }
  for (auto& work : batch) {
    if (stopped_) return;
    try {
      work();
    } catch (...) {
      // work posted by the back end never takes the loop down
    }
  }
}

void UiQueue::stop() {
  stopped_ = true;
  std::lock_guard lock(mutex_);
  queue_.clear();
  window_ = nullptr;
}

}  // namespace zr::shell::windows
