#pragma once
// The loopback test shell: window `main` is a fake whose state can be read
// back, the page is a client on 127.0.0.1 that holds the token.
//   POST /rpc       {"id":N,"cmd":NAME,"args":{...}} -> {"id":N,"ok":..,"value"|"error":..}
//                   token in header X-Token only
//   GET  /events    Server-Sent Events, one "data: {"event":..,"payload":..}" per event;
//                   token in query parameter token (an EventSource sends no headers)
//   GET  /__window  the fake window {"width","height","maximized","alwaysOnTop"} (logical)
//   GET  /__opened  what was opened or started instead of opening it, in order
//   GET  anything else: the built-in asset table, open (it carries no authority)
// Requests that need the token are also refused when a browser says they come
// from another origin (Origin, Sec-Fetch-Site): the token is never a cookie,
// so a page on another local port gets nothing by the browser's own doing.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "installer/host/host.h"
#include "shell/common/shell_commands.h"
#include "shell/http/event_stream.h"
#include "shell/http/http_shell_args.h"
#include "shell/http/ui_loop.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zr::shell::http {

class EventWriters;

class HttpShell final : public app::Shell, public host::Host, public WindowControl {
 public:
  explicit HttpShell(HttpShellOptions options);
  ~HttpShell() override;

  // app::Shell
  host::Host& host() override { return *this; }
  Status run(const config::AppContext& context, app::ShellCallbacks callbacks) override;

  // Ends the event loop as closing window `main` would. Any thread.
  void request_quit();

  // Host
  void emit(std::string_view event, std::string payload_json) override;
  void post_to_ui(std::function<void()> work) override;
  Result<std::optional<host::MonitorInfo>> current_monitor() override;
  Status set_window_size(double width, double height) override;
  Status maximize_window() override;
  Status set_always_on_top(bool on_top) override;
  std::optional<std::string> pick_folder(const std::string& initial_dir) override;
  Status open_with_default_handler(const std::string& target) override;
  Status start_program(const std::vector<std::string>& argv) override;

  // WindowControl (UI thread)
  bool is_maximized() override;
  void toggle_maximize() override;
  void minimize() override;
  void close() override;
  Status start_dragging() override;

 private:
  struct FakeWindow {
    double width = 0;
    double height = 0;
    double restored_width = 0;
    double restored_height = 0;
    bool maximized = false;
    bool always_on_top = false;
    bool minimized = false;
    double min_width = 0;
    double min_height = 0;
    std::optional<int> x;  // none: where the system put it
    std::optional<int> y;
  };

  enum class TokenIn { header, header_or_query };

  void install_routes(httplib::Server& server);
  bool authorised(const httplib::Request& req, httplib::Response& res, TokenIn where) const;
  void handle_rpc(const httplib::Request& req, httplib::Response& res);
  void handle_events(httplib::Response& res);
  void handle_asset(const httplib::Request& req, httplib::Response& res);
  void resized_locked();
  nlohmann::json window_json() const;

  HttpShellOptions options_;
  std::string token_;
  std::string origin_;  // "http://127.0.0.1:<port>", set before the server listens
  const config::AppContext* context_ = nullptr;
  app::ShellCallbacks callbacks_;
  UiLoop ui_;
  EventStream events_;
  EventWriters* streams_ = nullptr;  // the /events streams' threads, while the server runs
  EventSubscriptions subscriptions_;

  mutable std::mutex state_mutex_;  // window and opened list
  FakeWindow window_;
  nlohmann::json opened_ = nlohmann::json::array();

  std::mutex answers_mutex_;  // pending /rpc answers
  std::condition_variable answers_changed_;
  std::atomic<bool> stopping_{false};
};

}  // namespace zr::shell::http
