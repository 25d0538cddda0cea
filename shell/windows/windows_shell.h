#pragma once
// The native window on Windows: window `main`, undecorated with its own
// resize borders and the system's shadow, holding a WebView2 web view that
// shows the built-in interface from the application's origin and carries the
// command channel (web messages both ways).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "config/app_context.h"
#include "installer/host/host.h"
#include "shell/common/shell_commands.h"
#include "shell/windows/com_ptr.h"
#include "shell/windows/runtime_loader.h"
#include "shell/windows/ui_queue.h"
#include "shell/windows/webview2_sdk.h"

namespace zr::shell::windows {

// The page's origin: plain http under a name that never leaves the machine,
// every request of which the shell answers itself.
inline constexpr std::string_view kAppOrigin = "http://app.localhost";

struct WindowsShellOptions {
  // The runtime; empty: the installed WebView2 Runtime, found by the loader.
  EnvironmentFactory environment;
  // Tells the player that the runtime is missing or failed; empty: a message
  // box. Standard error gets the text from start-up either way.
  std::function<void(const std::string& text)> report_runtime_failure;
  // Opens an outside URL or a folder; empty: the system's browser or Explorer.
  std::function<Status(const std::string& target)> open_external;
};

class WindowsShell final : public app::Shell, public host::Host, public WindowControl {
 public:
  explicit WindowsShell(WindowsShellOptions options = {});
  ~WindowsShell() override;
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;

  // app::Shell
  host::Host& host() override { return *this; }
  Status run(const config::AppContext& context, app::ShellCallbacks callbacks) override;

  // Host (any thread)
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

  // Window `main` while it exists (UI thread).
  HWND window_handle() const { return window_; }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  Status create_window(const config::WindowConfig& config);
  double scale() const;
  void fit_to_work_area(double width, double height);
  void layout_web_view();
  LRESULT hit_test(LPARAM screen_point);

  // The web view (web_view.cpp); all on the UI thread.
  Status start_web_view(const EnvironmentFactory& factory);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  Status configure_web_view();
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void deliver_to_page(const std::string& envelope_json);
  void release_web_view();
  // The runtime failed after the window opened: tell the player, end the loop.
  void fail_runtime(const std::string& text);
  void report_runtime_failure(const std::string& text);

  WindowsShellOptions options_;
  const config::AppContext* context_ = nullptr;
  app::ShellCallbacks callbacks_;
  UiQueue ui_;
  EventSubscriptions events_;
  std::string page_token_;  // proves a message came from the app's own top frame
  HWND window_ = nullptr;
  // The minimum as configured and as fitted to the monitor, logical pixels.
  double min_width_ = 0;
  double min_height_ = 0;
  double fitted_min_width_ = 0;
  double fitted_min_height_ = 0;
  bool devtools_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::string run_error_;
};

// The folder of the web view's browser data (storage that survives restarts):
// under the per-user local application data, never beside the program.
std::filesystem::path web_view_data_dir(const config::AppContext& context);

}  // namespace zr::shell::windows
