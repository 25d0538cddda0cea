#pragma once
// Running work on the GTK main loop from any thread, and waiting for it.
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "shell/common/ui_call.h"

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
    return call_on_ui_thread(current(), stopped_, post_to_main_loop, std::move(fn));
  }

 private:
  std::thread::id id_;
  std::atomic<bool> stopped_{false};
};

}  // namespace zr::shell::gtk
