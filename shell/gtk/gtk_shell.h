#pragma once
// The native window: window `main` on GTK 3 with a WebKitGTK web view that
// shows the built-in interface from app://localhost/ and carries the command
// channel (script message handler in, evaluate_javascript out).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/startup.h"
#include "config/app_context.h"
#include "installer/host/host.h"
#include "shell/common/shell_commands.h"
#include "shell/common/window_fit.h"
#include "shell/gtk/gtk_ui_thread.h"

namespace zr::shell::gtk {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";
inline constexpr const char* kMessageHandler = "zr";

class GtkShell;

struct GtkShellOptions {
  // Runs on the UI thread once the window and its view exist, before the first
  // page load; the test harness hooks its smoke run in here.
  std::function<void(GtkShell&)> before_first_load;
};

class GtkShell final : public app::Shell, public host::Host, public WindowControl {
 public:
  explicit GtkShell(GtkShellOptions options = {});
  ~GtkShell() override;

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

 private:
  friend struct WebViewCallbacks;
  friend struct SmokeRun;

  Status create_window(const config::WindowConfig& config);
  Status create_web_view(const config::WindowConfig& config);
  void deliver_to_page(const std::string& envelope_json);  // UI thread
  void on_page_message(const std::string& raw);            // UI thread
  void on_configure(int width, int height);                // UI thread
  std::optional<host::MonitorInfo> monitor_now();          // UI thread
  std::optional<WorkArea> work_area_now();                 // UI thread
  // Sizes the window within its monitor's work area, minimum included.
  void fit_to_work_area(int width, int height);  // UI thread

  GtkShellOptions options_;
  const config::AppContext* context_ = nullptr;
  app::ShellCallbacks callbacks_;
  UiThread ui_;
  EventSubscriptions events_;
  std::string page_token_;  // proves a message came from the app's own top frame
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int min_width_ = 0;  // as configured, before fitting to a monitor
  int min_height_ = 0;
  int last_width_ = 0;
  int last_height_ = 0;
  bool run_failed_ = false;
  std::string run_error_;
};

// The folder chooser on the UI thread; none when cancelled.
std::optional<std::string> run_folder_chooser(GtkWindow* parent, const std::string& initial_dir);

// The web-data folder of the application (browser storage that survives restarts).
std::optional<std::filesystem::path> website_data_dir(const config::AppContext& context);

}  // namespace zr::shell::gtk
