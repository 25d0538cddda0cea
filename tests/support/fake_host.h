/*
 * Stands in for the real host by answering from public fields a test fills in and logging calls
 * under one mutex. Events, window calls and opened targets go to separate lists, each in call
 * order, and the accessors return copies, so a test can inspect them while other threads still
 * call in.
 */
#pragma once
// A Host that records what the back end asks of it, for tests.
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "installer/host/host.h"

namespace zr::testing {

class FakeHost : public host::Host {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  // Scripted answers.
  std::optional<host::MonitorInfo> monitor;
  // Takes precedence over monitor; with neither set, the answer is a success without a monitor.
  std::optional<std::string> monitor_error;
  std::optional<std::string> picked_folder;
  std::optional<std::string> window_error;  // every window operation fails with this text

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload_json)});
    changed_.notify_all();
  }
  // Runs the work on the calling thread before returning, with no lock held, so the work may call
  // back into this host.
  void post_to_ui(std::function<void()> work) override { work(); }
  Result<std::optional<host::MonitorInfo>> current_monitor() override {
    if (monitor_error) return fail(*monitor_error);
    return monitor;
  }
  Status set_window_size(double width, double height) override {
    // std::to_string prints six decimals, so 800 by 600 is logged as "size 800.000000x600.000000".
    return record("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  Status maximize_window() override { return record("maximize"); }
  Status set_always_on_top(bool on_top) override { return record(on_top ? "on-top" : "not-on-top"); }
  std::optional<std::string> pick_folder(const std::string& initial_dir) override {
    // The status is dropped, so window_error does not affect the folder returned.
    record("pick " + initial_dir).ok();
    return picked_folder;
  }
  Status open_with_default_handler(const std::string& target) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(target);
    return {};
  }
  Status start_program(const std::vector<std::string>& argv) override {
    std::string line = "start";
    // Arguments are joined by spaces without quoting: {"a", "b c"} gives "start a b c".
    for (const auto& a : argv) line += " " + a;
    std::lock_guard lock(mutex_);
    opened_.push_back(line);
    return {};
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> window_calls() const {
    std::lock_guard lock(mutex_);
    return window_calls_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  // Locks the mutex itself, so callers must not hold it. The call is logged before window_error is
  // looked at, so failed operations appear in window_calls too.
  Status record(std::string call) {
    std::lock_guard lock(mutex_);
    window_calls_.push_back(std::move(call));
    if (window_error) return fail(*window_error);
    return {};
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> window_calls_;
  std::vector<std::string> opened_;
};

}  // namespace zr::testing
