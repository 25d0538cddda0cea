/*
 * Carries out the shell's own commands and counts the page's event listeners. run_shell_command
 * compares the whole key, then reads the application context, calls the window or changes the
 * subscriptions, and returns an Answer whose text is JSON on success and plain text on failure.
 * The counts are guarded by one mutex, as listening changes them while other threads may ask
 * listened.
 */
#include "shell/common/shell_commands.h"

#include "shell/common/messages.h"

namespace zr::shell {

namespace {

using nlohmann::json;

Answer ok(const json& value) { return {true, value.dump()}; }
Answer ok_null() { return {true, "null"}; }
Answer failed(std::string text) { return {false, std::move(text)}; }
Answer from_status(const Status& status) { return status.ok() ? ok_null() : failed(status.error()); }

// The event name argument of listen/unlisten.
const std::string* event_name(const json& args) {
  const auto it = args.find("event");
  if (it == args.end() || !it->is_string()) return nullptr;
  // Points into `args`, so it is valid only as long as the caller's JSON object is.
  return it->get_ptr<const std::string*>();
}

}  // namespace

void EventSubscriptions::listen(const std::string& event) {
  std::lock_guard lock(mutex_);
  // A count and not a flag: after two listens on one event, the first unlisten must leave the
  // other listener served.
  ++counts_[event];
}

void EventSubscriptions::unlisten(const std::string& event) {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find(event);
  // An unlisten with no matching listen is ignored, so a count never goes below zero.
  if (it == counts_.end()) return;
  // Removing the entry at zero is what lets listened test for mere presence.
  if (--it->second <= 0) counts_.erase(it);
}

void EventSubscriptions::clear() {
  std::lock_guard lock(mutex_);
  counts_.clear();
}

bool EventSubscriptions::listened(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return counts_.find(event) != counts_.end();
}

Answer run_shell_command(const config::AppContext& context, std::string_view key, const json& args,
                         WindowControl& window, EventSubscriptions& events) {
  if (key == "plugin:app|version") return ok(context.identity.version);
  if (key == "plugin:app|name") return ok(context.identity.product_name);
  if (key == "plugin:app|identifier") return ok(context.identity.identifier);
  if (key == "plugin:event|listen" || key == "plugin:event|unlisten") {
    const std::string* name = event_name(args);
    if (name == nullptr) return failed(msg::bad_argument(key, "event"));
    if (key == "plugin:event|listen") {
      events.listen(*name);
    } else {
      events.unlisten(*name);
    }
    return ok_null();
  }
  if (key == "plugin:window|is_maximized") return ok(window.is_maximized());
  if (key == "plugin:window|toggle_maximize" || key == "plugin:window|internal_toggle_maximize") {
    const config::WindowConfig* main = context.window("main");
    // A window configured as not resizable or not maximizable stays as it is, yet the page still
    // gets a successful null.
    if (main != nullptr && main->resizable && main->maximizable) window.toggle_maximize();
    return ok_null();
  }
  if (key == "plugin:window|minimize") {
    window.minimize();
    return ok_null();
  }
  if (key == "plugin:window|close") {
    window.close();
    return ok_null();
  }
  if (key == "plugin:window|start_dragging") return from_status(window.start_dragging());
  if (key == "plugin:window|title") {
    const config::WindowConfig* main = context.window("main");
    return ok(main != nullptr ? main->title : std::string());
  }
  return failed(msg::not_supported(key));
}

}  // namespace zr::shell
