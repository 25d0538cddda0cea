#pragma once
// The shell's own "plugin:" commands the interface uses, answered the same way
// by every shell against its window, and the event subscriptions of the page.
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "shell/common/envelope.h"

namespace zr::shell {

// Window `main` as the shell commands see it. Called on the UI thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool is_maximized() = 0;
  virtual void toggle_maximize() = 0;
  virtual void minimize() = 0;
  virtual void close() = 0;
  // Begins a move of the window by the pointer (from a press on a drag region).
  virtual Status start_dragging() = 0;
};

// Which events the page listens to; events nobody listens to are not sent.
// Thread-safe: events are emitted from any thread.
class EventSubscriptions {
 public:
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  bool listened(std::string_view event) const;
  // A new page starts with no listeners (the old page's are gone with it).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> counts_;
};

// The event a shell sends when window `main` changes size (physical pixels).
inline constexpr std::string_view kResizedEvent = "window://resized";

// Answers one granted "plugin:<group>|<command>" call. A granted command this
// shell does not implement is answered with a "not supported" error.
Answer run_shell_command(const config::AppContext& context, std::string_view key, const nlohmann::json& args,
                         WindowControl& window, EventSubscriptions& events);

}  // namespace zr::shell
