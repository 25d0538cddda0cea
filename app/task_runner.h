#pragma once
// Worker threads of the asynchronous commands (run_install, inspect_system)
// and of the ordinary commands that may wait on the network or a program.
// Each task gets a thread of its own, so a long install never delays the
// system-profile collection and vice versa.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace zr::app {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // Waits for every task still running.
  ~TaskRunner();

  // Runs `task` on a new thread; throws std::system_error when no thread can
  // be started. The task must not throw (callers catch).
  void spawn(std::function<void()> task);

  // Tasks started and not yet ended.
  std::size_t active() const;

  // Blocks until no task is running.
  void wait_idle();

 private:
  void reap_finished_locked();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t active_ = 0;
  std::list<std::thread> threads_;
  std::list<std::thread::id> finished_;
};

}  // namespace zr::app
