#pragma once
// What the back end needs of the shell that hosts it: the event sink, the
// queries and operations on window `main`, the folder picker, the desktop
// opener and a way to run work on the UI thread. The native window, the
// loopback test shell and the tests' recording fake each implement it; the
// back end never includes a shell or GTK header.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zr::host {

// The monitor window `main` is on, in physical pixels.
struct MonitorInfo {
  unsigned width = 0;
  unsigned height = 0;
  double scale_factor = 1.0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Pushes one event with a JSON payload to the page. Callable from any thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Runs work on the UI thread (soon, not inline). Callable from any thread.
  virtual void post_to_ui(std::function<void()> work) = 0;

  // The current monitor of window `main`; none when the window has none;
  // a failure text when the query itself fails.
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;

  // Window `main` operations (logical pixels). Failures are reported, never thrown.
  virtual Status set_window_size(double width, double height) = 0;
  virtual Status maximize_window() = 0;
  virtual Status set_always_on_top(bool on_top) = 0;

  // Shows a folder picker starting at initial_dir (may be empty); none when cancelled.
  virtual std::optional<std::string> pick_folder(const std::string& initial_dir) = 0;

  // Opens a folder or URL with the desktop's default handler.
  virtual Status open_with_default_handler(const std::string& target) = 0;

  // Starts a program (argument vector, no shell) without waiting for it.
  virtual Status start_program(const std::vector<std::string>& argv) = 0;
};

}  // namespace zr::host
