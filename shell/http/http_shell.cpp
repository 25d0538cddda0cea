#include "shell/http/http_shell.h"

#include <httplib.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "config/app_context.h"
#include "shell/common/assets.h"
#include "shell/common/envelope.h"
#include "shell/common/page_messages.h"
#include "shell/common/window_fit.h"
#include "shell/http/bounded_server.h"
#include "shell/http/event_writers.h"
#include "shell/http/socket_io.h"

namespace zr::shell::http {
namespace {

constexpr auto kKeepAliveInterval = std::chrono::seconds(15);
#ifdef _WIN32
// The shell that Ctrl+C, Ctrl+Break or closing the console window closes.
std::atomic<HttpShell*> g_console_shell{nullptr};

BOOL WINAPI on_console_event(DWORD) {
  HttpShell* shell = g_console_shell.load();
  if (!shell) return FALSE;
  shell->request_quit();
  return TRUE;
}
#else
// Sent to the signal thread to end it when the shell stops on its own.
constexpr int kWakeSignal = SIGUSR2;
#endif

// The listening socket is this shell's alone. The library's default asks to
// share it (SO_REUSEPORT on Linux; on Windows SO_REUSEADDR, which makes its
// SO_EXCLUSIVEADDRUSE fail): another program could then listen on the same
// port and be handed the page's requests with their token.
void own_socket_options(socket_t sock) {
#ifdef _WIN32
  const BOOL yes = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
  // A restart may take the port back while an old connection waits out its close.
  const int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

bool same_text(std::string_view a, std::string_view b) {
  // Compare every byte so the time taken does not tell how much matched.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Whether a request may come from the page served at `own_origin`: a browser
// names the sender in Origin and Sec-Fetch-Site; a client that sends neither
// (a test, a script) passes, and the token decides.
bool from_own_origin(const httplib::Request& req, std::string_view own_origin) {
  // An opaque sender ("null") and any other origin are refused alike.
  if (req.has_header("Origin") && req.get_header_value("Origin") != own_origin) return false;
  // Another port on 127.0.0.1 is "same-site", so only "same-origin" passes.
  if (req.has_header("Sec-Fetch-Site") && req.get_header_value("Sec-Fetch-Site") != "same-origin")
    return false;
  return true;
}

}  // namespace

HttpShell::HttpShell(HttpShellOptions options) : options_(std::move(options)), token_(make_page_token()) {}

HttpShell::~HttpShell() = default;

void HttpShell::request_quit() { ui_.quit(); }

Status HttpShell::run(const config::AppContext& context, app::ShellCallbacks callbacks) {
  context_ = &context;
  callbacks_ = std::move(callbacks);
  if (const config::WindowConfig* main = context.window("main")) {
    std::lock_guard lock(state_mutex_);
    window_.width = window_.restored_width = main->width;
    window_.height = window_.restored_height = main->height;
    window_.min_width = main->min_width;
    window_.min_height = main->min_height;
  }

  BoundedServer server(options_.request_deadline);
  EventWriters streams(events_, kKeepAliveInterval);
  streams_ = &streams;
  server.set_socket_options(own_socket_options);
  install_routes(server);
  int port = options_.port == 0 ? server.bind_to_any_port("127.0.0.1") : options_.port;
  if (port <= 0 || (options_.port != 0 && !server.bind_to_port("127.0.0.1", options_.port)))
    return fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  origin_ = "http://127.0.0.1:" + std::to_string(port);
  std::atomic<bool> listen_returned{false};
  std::thread server_thread([&server, &listen_returned] {
    server.listen_after_bind();
    listen_returned = true;
  });
  // stop() does nothing until the server thread is inside its accept loop, so
  // a quit that came sooner would leave the join below waiting forever. Only
  // announce the address once the loop runs.
  while (!server.is_running() && !listen_returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));

#ifdef _WIN32
  g_console_shell = this;
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  // SIGTERM and SIGINT are blocked in every thread (main() does that first);
  // this thread takes them and closes the fake window.
  pthread_t signal_thread_handle{};
  std::thread signal_thread([this] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, kWakeSignal);
    int sig = 0;
    if (sigwait(&set, &sig) == 0 && sig != kWakeSignal) request_quit();
  });
  signal_thread_handle = signal_thread.native_handle();
#endif

  ui_.post([this, port] {
    if (callbacks_.on_ready) callbacks_.on_ready(*this);
    std::printf("listening http://127.0.0.1:%d/?token=%s\n", port, token_.c_str());
    std::fflush(stdout);
  });
  ui_.run();

  stopping_ = true;
  {
    std::lock_guard lock(answers_mutex_);
    answers_changed_.notify_all();
  }
  events_.close();
  server.stop();
  server_thread.join();
  streams.join();
  streams_ = nullptr;
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, FALSE);
  g_console_shell = nullptr;
#else
  pthread_kill(signal_thread_handle, kWakeSignal);
  signal_thread.join();
#endif
  return {};
}

void HttpShell::install_routes(httplib::Server& server) {
  server.Post("/rpc", [this](const httplib::Request& req, httplib::Response& res) {
    if (authorised(req, res, TokenIn::header)) handle_rpc(req, res);
  });
  server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (authorised(req, res, TokenIn::header_or_query)) handle_events(res);
  });
  server.Get("/__window", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res, TokenIn::header_or_query)) return;
    res.set_content(window_json().dump(), "application/json");
  });
  server.Get("/__opened", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res, TokenIn::header_or_query)) return;
    std::lock_guard lock(state_mutex_);
    res.set_content(opened_.dump(), "application/json");
  });
  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle_asset(req, res); });
}

bool HttpShell::authorised(const httplib::Request& req, httplib::Response& res, TokenIn where) const {
  std::string given = req.get_header_value("X-Token");
  if (given.empty() && where == TokenIn::header_or_query) given = req.get_param_value("token");
  if (!same_text(given, token_) || !from_own_origin(req, origin_)) {
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    return false;
  }
  return true;
}

void HttpShell::handle_rpc(const httplib::Request& req, httplib::Response& res) {
  struct Reply {
    bool done = false;
    bool unanswerable = false;
    std::string text;
  };
  auto reply = std::make_shared<Reply>();
  auto send = [this, reply](std::string text) {
    std::lock_guard lock(answers_mutex_);
    if (reply->done) return;
    reply->done = true;
    reply->text = std::move(text);
    answers_changed_.notify_all();
  };
  // Commands run on the UI thread, one at a time, as in the native shell.
  ui_.post([this, body = req.body, send, reply] {
    ProgramHandler program = [this](std::string_view name, const nlohmann::json& args,
                                    std::function<void(Answer)> respond) {
      return callbacks_.on_command &&
             callbacks_.on_command(name, args, [respond = std::move(respond)](app::CommandAnswer a) {
               respond(Answer{a.ok, std::move(a.text)});
             });
    };
    config::Caller caller{"main", true, true};
    if (!handle_page_message(*context_, body, caller, *this, subscriptions_, program, send)) {
      std::lock_guard lock(answers_mutex_);
      reply->unanswerable = true;
      reply->done = true;
      answers_changed_.notify_all();
    }
  });
  std::unique_lock lock(answers_mutex_);
  answers_changed_.wait(lock, [&] { return reply->done || stopping_.load(); });
  if (!reply->done) {
    res.status = 503;
    res.set_content("The shell is shutting down.", "text/plain");
  } else if (reply->unanswerable) {
    res.status = 400;
    res.set_content(R"({"ok":false,"error":"The request has no usable id."})", "application/json");
  } else {
    res.set_content(reply->text, "application/json");
  }
}

// The stream leaves the server's workers: a thread of its own writes it.
void HttpShell::handle_events(httplib::Response& res) {
  const socket_t sock = BoundedServer::take_connection();
  if (sock != INVALID_SOCKET && streams_->start(sock)) return;
  if (sock != INVALID_SOCKET) {
    // Taken but not started: answered here, as the server writes no more on it.
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
        "Connection: close\r\n\r\nToo many open streams";
    (void)send_all(sock, kBusy, std::chrono::seconds(5));
    shut_down_socket(sock);
    close_socket(sock);
    return;
  }
  res.status = 500;
  res.set_content("The event stream has no connection.", "text/plain");
}

void HttpShell::handle_asset(const httplib::Request& req, httplib::Response& res) {
  auto asset = resolve_asset(context_->assets, req.path);
  if (!asset) {
    res.status = 404;
    res.set_content("Not found", "text/plain");
    return;
  }
  res.set_content(asset->bytes, asset->mime_type);
}

nlohmann::json HttpShell::window_json() const {
  std::lock_guard lock(state_mutex_);
  return {{"width", window_.width},
          {"height", window_.height},
          {"minWidth", window_.min_width},
          {"minHeight", window_.min_height},
          {"x", window_.x ? nlohmann::json(*window_.x) : nlohmann::json()},
          {"y", window_.y ? nlohmann::json(*window_.y) : nlohmann::json()},
          {"maximized", window_.maximized},
          {"minimized", window_.minimized},
          {"alwaysOnTop", window_.always_on_top}};
}

// The window system's resized event, in physical pixels.
void HttpShell::resized_locked() {
  double scale = options_.fake_monitor ? options_.fake_monitor->scale_factor : 1.0;
  nlohmann::json payload{{"width", std::llround(window_.width * scale)},
                         {"height", std::llround(window_.height * scale)}};
  events_.publish(encode_event(kResizedEvent, payload.dump()));
}

// ---- Host

void HttpShell::emit(std::string_view event, std::string payload_json) {
  events_.publish(encode_event(event, payload_json));
}

void HttpShell::post_to_ui(std::function<void()> work) { ui_.post(std::move(work)); }

Result<std::optional<host::MonitorInfo>> HttpShell::current_monitor() { return options_.fake_monitor; }

Status HttpShell::set_window_size(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
    return fail("The window size must be finite and positive.");
  std::lock_guard lock(state_mutex_);
  if (const auto& m = options_.fake_monitor) {
    // The fake monitor has no panels: its work area is the whole screen.
    const double scale = std::max(m->scale_factor, 1.0);
    const WorkArea area{0, 0, static_cast<int>(std::lround(m->width / scale)),
                        static_cast<int>(std::lround(m->height / scale))};
    const WindowFit fit =
        fit_window(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)),
                   static_cast<int>(std::lround(window_.min_width)),
                   static_cast<int>(std::lround(window_.min_height)), area);
    if (fit.x) {
      width = fit.width;
      height = fit.height;
      window_.x = fit.x;
      window_.y = fit.y;
    }
    window_.min_width = fit.min_width;
    window_.min_height = fit.min_height;
  }
  window_.width = window_.restored_width = width;
  window_.height = window_.restored_height = height;
  resized_locked();
  return {};
}

Status HttpShell::maximize_window() {
  std::lock_guard lock(state_mutex_);
  if (window_.maximized) return {};
  window_.maximized = true;
  if (const auto& m = options_.fake_monitor) {
    double scale = std::max(m->scale_factor, 1.0);
    window_.width = std::round(m->width / scale);
    window_.height = std::round(m->height / scale);
  }
  resized_locked();
  return {};
}

Status HttpShell::set_always_on_top(bool on_top) {
  std::lock_guard lock(state_mutex_);
  window_.always_on_top = on_top;
  return {};
}

// Never the system's dialog, on Windows either: this shell serves scripts and
// browsers with nobody at the screen, where a dialog would hold the command
// until the time limit; the answer is the configured one (none: cancelled).
std::optional<std::string> HttpShell::pick_folder(const std::string&) { return options_.fake_picker; }

Status HttpShell::open_with_default_handler(const std::string& target) {
  std::lock_guard lock(state_mutex_);
  opened_.push_back(target);
  return {};
}

Status HttpShell::start_program(const std::vector<std::string>& argv) {
  std::lock_guard lock(state_mutex_);
  opened_.push_back(argv);
  return {};
}

// ---- WindowControl

bool HttpShell::is_maximized() {
  std::lock_guard lock(state_mutex_);
  return window_.maximized;
}

void HttpShell::toggle_maximize() {
  if (is_maximized()) {
    std::lock_guard lock(state_mutex_);
    window_.maximized = false;
    window_.width = window_.restored_width;
    window_.height = window_.restored_height;
    resized_locked();
  } else {
    (void)maximize_window().ok();
  }
}

void HttpShell::minimize() {
  std::lock_guard lock(state_mutex_);
  window_.minimized = true;
}

void HttpShell::close() { request_quit(); }

Status HttpShell::start_dragging() { return {}; }

}  // namespace zr::shell::http
