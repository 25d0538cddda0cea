/*
 * Hosts the page in a GTK window and carries traffic both ways between the page and the program.
 * run builds the window and the web view, loads the start page and then blocks in gtk_main until
 * the loop is ended. Page messages come in through on_page_message; replies and events, from
 * whatever thread, pass through post_to_ui and leave by deliver_to_page. window_ and view_ become
 * null when the window is destroyed, so code on the UI thread tests them before use. Calls that
 * need a result from the window wait for that thread through ui_.call.
 */
#include "shell/gtk/gtk_shell.h"

#include <iostream>

#include "base/text.h"
#include "platform/process.h"
#include "platform/user_dirs.h"
#include "shell/common/envelope.h"
#include "shell/common/navigation.h"
#include "shell/common/page_messages.h"
#include "shell/gtk/startup_trace.h"

namespace zr::shell::gtk {

namespace {

// The first paint needs a realised window; the icon is the context's RGBA.
void set_window_icon(GtkWindow* window, std::string_view rgba) {
  // Exactly 32 x 32 pixels of 4 bytes, 4096 in all; data of another size leaves the window without
  // this icon instead of being read past its end.
  if (rgba.size() != std::size_t{32} * 32 * 4) return;
  // The bytes are not copied, so the context's icon data must stay alive as long as the window
  // uses the pixbuf.
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)) {}

GtkShell::~GtkShell() = default;

// Must be called on the thread that is to be the UI thread, and returns only when the window's
// life is over or it could not be set up. Only the address of `context` is kept, so the caller's
// object has to outlive the call.
Status GtkShell::run(const config::AppContext& context, app::ShellCallbacks callbacks) {
  startup_mark("shell");
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open a display for the window (is DISPLAY set?)");
  }
  startup_mark("gtk initialised");
  ui_.bind();
  context_ = &context;
  callbacks_ = std::move(callbacks);
  // Set before the web view exists, since on_page_message compares every message with it.
  page_token_ = make_page_token();

  const config::WindowConfig* main = context.window("main");
  if (main == nullptr) return fail("the application context has no window \"main\"");
  if (auto made = create_window(*main); !made.ok()) return made;
  if (auto made = create_web_view(*main); !made.ok()) return made;

  // Realising creates the GdkWindow without showing it yet. on_ready can then already ask for the
  // monitor, which monitor_now cannot tell without a GdkWindow, and change the size before the
  // first frame is seen.
  gtk_widget_realize(window_);
  if (callbacks_.on_ready) callbacks_.on_ready(*this);
  gtk_widget_show_all(window_);
  if (main->focus) gtk_window_present(GTK_WINDOW(window_));
  startup_mark("window shown");

  // "index.html" is served at the origin root, so the router starts at "/".
  const std::string start =
      main->url == "index.html" ? std::string(kAppOrigin) + "/" : std::string(kAppOrigin) + "/" + main->url;
  if (options_.before_first_load) options_.before_first_load(*this);
  webkit_web_view_load_uri(view_, start.c_str());
  startup_mark("page requested");

  gtk_main();
  ui_.stop();
  // The destroy handler clears these as well; this covers a loop that ended in another way.
  view_ = nullptr;
  window_ = nullptr;
  if (run_failed_) return fail(run_error_);
  return {};
}

Status GtkShell::create_window(const config::WindowConfig& config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  // Kept as members because each later set_window_size fits against the configured minimum again,
  // not against one already cut down for a small monitor. They have to be set before
  // fit_to_work_area reads them.
  min_width_ = static_cast<int>(config.min_width);
  min_height_ = static_cast<int>(config.min_height);
  fit_to_work_area(static_cast<int>(config.width), static_cast<int>(config.height));
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(window);
  set_window_icon(window, context_->default_window_icon);

  // The view goes with the window: answers still queued (the close command's
  // own, a last progress event) must find no view to run in.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     shell->view_ = nullptr;
                     shell->window_ = nullptr;
                     // Ends the gtk_main call in run, which then returns to its caller.
                     gtk_main_quit();
                   }),
                   this);
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) -> gboolean {
                     static_cast<GtkShell*>(self)->on_configure(event->width, event->height);
                     // FALSE lets GTK go on handling the event; TRUE would stop it here.
                     return FALSE;
                   }),
                   this);
  return {};
}

// To be called on the UI thread only. An envelope that arrives after the window is gone is
// dropped, and the `&&` in the script makes the call do nothing on a page that has not defined the
// receiving function yet.
void GtkShell::deliver_to_page(const std::string& envelope_json) {
  if (view_ == nullptr) return;
  // JSON is a valid script expression, so the envelope goes in as it is.
  const std::string script = "window.__zrDeliver && window.__zrDeliver(" + envelope_json + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::on_page_message(const std::string& raw) {
  if (view_ == nullptr) return;
  // Static, so the mark is written once per process and not again after a reload.
  static bool first = true;
  if (first) startup_mark("script running: first page message");
  first = false;
  // The token lives only in the app's top frame (injected there alone), so a
  // message without it came from a frame or page that is not ours.
  bool has_token = false;
  {
    // Parsed here only to look at the token. Text that is not JSON does not throw; it just counts
    // as having no token and goes on to handle_page_message, which decides whether it can be
    // answered.
    const auto message = nlohmann::json::parse(raw, nullptr, false);
    if (message.is_object()) {
      const auto token = message.find("token");
      has_token = token != message.end() && token->is_string() && token->get<std::string>() == page_token_;
    }
  }
  const gchar* uri = webkit_web_view_get_uri(view_);
  // The second field needs both the token and a view whose current address lies under kAppOrigin;
  // the third reports the token alone. The address is null while nothing has been loaded, and then
  // counts as foreign.
  const config::Caller caller{"main", has_token && uri != nullptr && is_app_uri(uri, kAppOrigin), has_token};
  const ProgramHandler program = [this](std::string_view name, const nlohmann::json& args,
                                        std::function<void(Answer)> respond) {
    // With no handler installed, false makes handle_page_message answer that the command was not
    // found.
    if (!callbacks_.on_command) return false;
    return callbacks_.on_command(name, args, [respond = std::move(respond)](app::CommandAnswer answer) {
      respond(Answer{answer.ok, std::move(answer.text)});
    });
  };
  // The reply may be produced on any thread, while the view may be touched only on the UI thread,
  // so the text is moved into posted work. The same detour is taken for replies that are ready at
  // once.
  handle_page_message(*context_, raw, caller, *this, events_, program, [this](std::string reply) {
    post_to_ui([this, reply = std::move(reply)] { deliver_to_page(reply); });
  });
}

void GtkShell::on_configure(int width, int height) {
  // GTK sends configure events for moves too; without this test, dragging the window would flood
  // the page with resize events.
  if (width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  const int scale = gtk_widget_get_scale_factor(window_);
  // GTK reports logical pixels, the event carries physical ones: 1200 x 800 at scale 2 is sent as
  // 2400 x 1600.
  nlohmann::json payload{{"width", width * scale}, {"height", height * scale}};
  emit(kResizedEvent, payload.dump());
}

// ---- Host

void GtkShell::emit(std::string_view event, std::string payload_json) {
  // The name is copied because the view may not outlive the call. Whether anyone listens is
  // decided when the work runs, so a listen handled in between still gets the event.
  post_to_ui([this, event = std::string(event), payload = std::move(payload_json)] {
    if (!events_.listened(event)) return;
    deliver_to_page(encode_event(event, payload));
  });
}

void GtkShell::post_to_ui(std::function<void()> work) {
  // After the stop, work is discarded without notice, so callers must not count on it having run.
  if (ui_.stopped()) return;
  post_to_main_loop(std::move(work));
}

// For the UI thread only; current_monitor brings other threads here. None until the window is
// realised, and again once it is destroyed.
std::optional<host::MonitorInfo> GtkShell::monitor_now() {
  if (window_ == nullptr) return std::nullopt;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK gives application pixels; the back end works in physical ones.
  return host::MonitorInfo{static_cast<unsigned>(geometry.width * scale),
                           static_cast<unsigned>(geometry.height * scale), static_cast<double>(scale)};
}

// Unlike monitor_now, this also has to work before the window is realised, because create_window
// fits the size first. It takes the window's monitor if there is one, else the primary monitor,
// else the first.
std::optional<WorkArea> GtkShell::work_area_now() {
  GdkDisplay* display = window_ != nullptr ? gtk_widget_get_display(window_) : gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                              : gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor, as under Wayland, even though monitors are connected.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);  // application pixels, panels left out
  return WorkArea{area.x, area.y, area.width, area.height};
}

void GtkShell::fit_to_work_area(int width, int height) {
  if (window_ == nullptr) return;
  GtkWindow* window = GTK_WINDOW(window_);
  // When no work area is known, an empty one is passed, and fit_window then returns the size and
  // minimum unchanged.
  const WindowFit fit =
      fit_window(width, height, min_width_, min_height_, work_area_now().value_or(WorkArea{}));
  GdkGeometry hints{};
  hints.min_width = fit.min_width;
  hints.min_height = fit.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The default size counts only until the window is first shown, so a realised window has to be
  // resized instead.
  if (gtk_widget_get_realized(window_)) {
    gtk_window_resize(window, fit.width, fit.height);
  } else {
    gtk_window_set_default_size(window, fit.width, fit.height);
  }
  // Set only when something had to shrink; otherwise the window's position is left alone.
  if (fit.x && fit.y) gtk_window_move(window, *fit.x, *fit.y);
}

Result<std::optional<host::MonitorInfo>> GtkShell::current_monitor() {
  auto answer = ui_.call([this] { return monitor_now(); });
  // Two layers of "none": the outer one means the UI thread did not run the call and is an error,
  // while an unknown monitor inside it is passed on as a successful empty value.
  if (!answer) return fail("the window is closed");
  return *answer;
}

Status GtkShell::set_window_size(double width, double height) {
  auto done = ui_.call([this, width, height] {
    if (window_ == nullptr) return false;
    // Fractions are cut off, so 1279.9 becomes 1279.
    fit_to_work_area(static_cast<int>(width), static_cast<int>(height));
    return true;
  });
  // No value means the call did not run, false that it ran but found no window; the caller gets
  // the same error for both.
  if (!done || !*done) return fail("the window is closed");
  return {};
}

Status GtkShell::maximize_window() {
  auto done = ui_.call([this] {
    if (window_ == nullptr) return false;
    gtk_window_maximize(GTK_WINDOW(window_));
    return true;
  });
  if (!done || !*done) return fail("the window is closed");
  return {};
}

Status GtkShell::set_always_on_top(bool on_top) {
  auto done = ui_.call([this, on_top] {
    if (window_ == nullptr) return false;
    gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
    return true;
  });
  if (!done || !*done) return fail("the window is closed");
  return {};
}

std::optional<std::string> GtkShell::pick_folder(const std::string& initial_dir) {
  // Blocks the calling thread until the user closes the dialog. The chooser runs a main loop of
  // its own, so posted work and page messages can still be handled meanwhile.
  auto chosen = ui_.call([this, initial_dir] {
    return run_folder_chooser(window_ != nullptr ? GTK_WINDOW(window_) : nullptr, initial_dir);
  });
  // A cancelled dialog and a stopped loop look the same to the caller.
  return chosen ? *chosen : std::nullopt;
}

Status GtkShell::open_with_default_handler(const std::string& target) {
  // The target is one element of the argument vector, so nothing here needs to quote it.
  return start_program({"xdg-open", target});
}

Status GtkShell::start_program(const std::vector<std::string>& argv) {
  auto started = platform::start_detached(argv);
  if (!started) return std::move(started).take_failure();
  return {};
}

// ---- WindowControl

bool GtkShell::is_maximized() { return window_ != nullptr && gtk_window_is_maximized(GTK_WINDOW(window_)); }

// Both calls are requests to the window manager, so is_maximized may still give the old state
// right afterwards.
void GtkShell::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void GtkShell::minimize() {
  if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
}

void GtkShell::close() {
  // Asks for closing as the title bar's button would; window_ and view_ are cleared later, by the
  // destroy handler.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

Status GtkShell::start_dragging() {
  if (window_ == nullptr) return fail("the window is closed");
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return fail("no pointer to drag the window with");
  // The page asks after its own press, so the button may be up again by now
  // (a quick click). A move begun then would leave the window stuck to the
  // pointer until the next click.
  GdkModifierType buttons = static_cast<GdkModifierType>(0);
  gdk_device_get_state(pointer, gtk_widget_get_window(window_), nullptr, &buttons);
  // A button that is already up is no error: the page gets a success and the window stays where it
  // is.
  if ((buttons & GDK_BUTTON1_MASK) == 0) return {};
  int x = 0, y = 0;
  // Read in screen coordinates, which gtk_window_begin_move_drag expects, together with the button
  // that ends the move.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
  return {};
}

// None when the user has no local data directory; otherwise the data sits below a folder named by
// the application's identifier, which keeps applications apart.
std::optional<std::filesystem::path> website_data_dir(const config::AppContext& context) {
  const auto base = platform::local_data_dir();
  if (!base) return std::nullopt;
  return *base / context.identity.identifier / "webview";
}

}  // namespace zr::shell::gtk

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers __has_feature. The feature test is nested
// because a preprocessor without __has_feature could not parse it in the same condition.
#define ZR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_LEAK_CHECKED 1
#endif
#endif
#ifdef ZR_LEAK_CHECKED
// A sanitizer build checks this program's heap at exit, and the window's
// system libraries keep caches for the life of the process (fontconfig's
// patterns, JavaScriptCore's and D-Bus's tables). Their stacks end inside the
// libraries, which have no frame pointers, so they are told apart by module.
// The runtime asks for this function by name.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  // One pattern per line; a leak is left out of the report when a frame of its allocation stack
  // matches a pattern, here by the library's file name.
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n";
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
#endif
