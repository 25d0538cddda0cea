#include "app/task_runner.h"

#include <algorithm>

namespace zr::app {

TaskRunner::~TaskRunner() {
  wait_idle();
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void TaskRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  reap_finished_locked();
  ++active_;
  try {
    threads_.emplace_back([this, task = std::move(task)] {
      task();
      std::lock_guard inner(mutex_);
      finished_.push_back(std::this_thread::get_id());
      --active_;
      idle_.notify_all();
    });
  } catch (...) {
    --active_;
    throw;
  }
}

std::size_t TaskRunner::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
  reap_finished_locked();
}

// Joins threads that have said they are done (their last step is releasing
// the lock, so the join waits at most for that).
void TaskRunner::reap_finished_locked() {
  for (auto id : finished_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it != threads_.end()) {
      it->join();
      threads_.erase(it);
    }
  }
  finished_.clear();
}

}  // namespace zr::app
