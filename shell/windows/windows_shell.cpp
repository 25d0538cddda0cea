/*
 * Runs the application's window on the calling thread: finds the browser runtime, creates the
 * window, starts the web view and pumps messages until the window is gone. Host calls from other
 * threads travel through ui_, whose wake-up message comes back through window_proc to on_message.
 * window_ doubles as the sign that the window is open: it is set during creation and cleared in
 * WM_DESTROY, and ends the loop. Failures in the browser's later callbacks are kept in run_error_
 * and returned once the loop is over.
 */
#include "shell/windows/windows_shell.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "base/text.h"
#include "platform/folder_picker.h"
#include "platform/process.h"
#include "platform/user_dirs.h"
#include "shell/common/envelope.h"
#include "shell/common/window_fit.h"
#include "shell/windows/runtime_message.h"
#include "shell/windows/win32.h"
#include "shell/windows/window_frame.h"

namespace zr::shell::windows {

namespace {

constexpr wchar_t kWindowClass[] = L"ZiduravaduRERSetupWindow";
// Wakes the UI queue.
constexpr UINT kRunQueued = WM_APP + 1;
// The page's darkest background, so the resize border and the moment before
// the first paint match it.
constexpr COLORREF kBackground = RGB(11, 7, 9);

// Makes 32 hex digits of four bits each, 128 bits in all. run() draws a new one each time, and it
// reaches the page through the start script.
std::string random_token() {
  std::random_device device;
  std::string token;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token.push_back(kHex[device() % 16]);
  return token;
}

// Translates to the codes Windows expects from WM_NCHITTEST; with a border or corner code the
// system shows the resize cursor and does the resizing itself.
LRESULT hit_code(FrameHit hit) {
  switch (hit) {
    case FrameHit::left:
      return HTLEFT;
    case FrameHit::right:
      return HTRIGHT;
    case FrameHit::top:
      return HTTOP;
    case FrameHit::bottom:
      return HTBOTTOM;
    case FrameHit::top_left:
      return HTTOPLEFT;
    case FrameHit::top_right:
      return HTTOPRIGHT;
    case FrameHit::bottom_left:
      return HTBOTTOMLEFT;
    case FrameHit::bottom_right:
      return HTBOTTOMRIGHT;
    case FrameHit::client:
      break;
  }
  return HTCLIENT;
}

bool is_web_address(std::string_view target) {
  return base::ascii_lower(target.substr(0, 8)) == "https://" ||
         base::ascii_lower(target.substr(0, 7)) == "http://";
}

}  // namespace

WindowsShell::WindowsShell(WindowsShellOptions options) : options_(std::move(options)) {}

WindowsShell::~WindowsShell() = default;

// Blocks until the window is closed. The members set at the top are read by the window's messages
// and the browser's callbacks, so they must be filled before the window is created.
Status WindowsShell::run(const config::AppContext& context, app::ShellCallbacks callbacks) {
  // First of all, because call() compares the current thread with the one bound here.
  ui_.bind_thread();
  context_ = &context;
  callbacks_ = std::move(callbacks);
  page_token_ = random_token();
  // With no buffer, the function returns the size it would need, terminator included. Any set
  // value therefore turns the tools on, even "0"; an unset variable gives 0.
  devtools_ = GetEnvironmentVariableW(L"ZR_DEVTOOLS", nullptr, 0) > 0;
  const config::WindowConfig* main = context.window("main");
  if (main == nullptr) return fail("the application context has no window \"main\"");

  EnvironmentFactory factory = options_.environment;
  // A factory given in the options skips the search for an installed runtime. Otherwise a missing
  // or unloadable runtime is reported here, before COM or a window exists, so there is nothing to
  // undo.
  if (!factory) {
    auto client = find_runtime_client(default_runtime_search());
    if (!client.ok()) {
      report_runtime_failure(runtime_missing_message());
      return fail(runtime_missing_message());
    }
    auto loaded = load_runtime(client.value());
    if (!loaded.ok()) {
      const std::string text = runtime_failed_message(loaded.error());
      report_runtime_failure(text);
      return fail(text);
    }
    factory = std::move(loaded).value();
  }

  // The web view lives in a single-threaded apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Beyond this point the method must run to its end, where CoUninitialize balances the call.
  // S_FALSE, for a thread already set up, passes as success and needs the same balance.
  if (FAILED(com)) return fail("cannot set up COM on the window's thread");
  // Logical pixels stay right at every scale, also across monitors.
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  Status made = create_window(*main);
  if (made.ok()) {
    // Needs the finished window; work posted before now runs once the loop delivers the wake-up
    // message.
    ui_.bind_window(window_, kRunQueued);
    // The window exists but the web view has not been started, so the program can already use the
    // host.
    if (callbacks_.on_ready) callbacks_.on_ready(*this);
    if (main->visible) ShowWindow(window_, main->maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    if (main->focus) SetForegroundWindow(window_);
    // Success only means that creation has begun; its callbacks arrive through the loop below.
    made = start_web_view(factory);
    if (!made.ok()) {
      report_runtime_failure(made.error());
      run_error_ = made.error();
      // DestroyWindow sends WM_DESTROY before it returns, which clears window_, so the loop below
      // is not entered.
      DestroyWindow(window_);
    }
    MSG message;
    // window_ is tested before waiting: no WM_QUIT is posted on closing, so GetMessageW could
    // block for good once the window is gone.
    while (window_ != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Repeats what WM_DESTROY did, for the paths that never got there: a window that was not
  // created, or a loop ended by WM_QUIT or an error. Calls waiting on other threads give up here.
  ui_.stop();
  release_web_view();
  if (window_ != nullptr) DestroyWindow(window_);
  CoUninitialize();
  // An error from the start comes first, then one that a browser callback left in run_error_ while
  // the loop ran.
  if (!made.ok()) return made;
  if (!run_error_.empty()) return fail(run_error_);
  return {};
}

Status WindowsShell::create_window(const config::WindowConfig& config) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WindowsShell::window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = CreateSolidBrush(kBackground);
  window_class.lpszClassName = kWindowClass;
  // The class stays registered after a run, so a later run in the same process finds it and goes
  // on with it.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the window class");
  }
  // The first pair keeps the configured minimum, the fitted pair what the current monitor allows.
  // fit_to_work_area derives the second from the first each time, so a small monitor does not
  // lower the minimum for good.
  min_width_ = fitted_min_width_ = config.min_width;
  min_height_ = fitted_min_height_ = config.min_height;
  // The caption and frame styles keep what the system gives such windows
  // (snapping, minimise and maximise, the shadow); the frame itself is taken
  // away in WM_NCCALCSIZE, since the page draws the title bar.
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  DWORD ex_style = config.always_on_top ? WS_EX_TOPMOST : 0;
  if (config.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;
  // Passing this lets window_proc find the object from WM_NCCREATE on. The size is still unscaled
  // here; fit_to_work_area below sets the scaled one, once the window has a DPI to ask for.
  window_ = CreateWindowExW(ex_style, kWindowClass, widen(config.title).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, static_cast<int>(config.width), static_cast<int>(config.height),
                            nullptr, nullptr, instance, this);
  if (window_ == nullptr)
    return fail("cannot create the window: " + base::os_error_text(static_cast<int>(GetLastError())));
  if (config.shadow && !config.decorations) {
    // A frame of one pixel extended into the client makes DWM draw its shadow.
    const MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(window_, &margins);
  }
  // The frame changed after creation: have the non-client area measured again.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  fit_to_work_area(config.width, config.height);
  return {};
}

LRESULT CALLBACK WindowsShell::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stores the object with the window and sets window_ at once, since CreateWindowExW sends
  // further messages before it returns and their handlers use window_.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<WindowsShell*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<WindowsShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Windows sends some messages, such as the first WM_GETMINMAXINFO, before WM_NCCREATE; with no
  // object yet they get the default treatment.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->on_message(message, wparam, lparam);
}

LRESULT WindowsShell::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = window_;
  switch (message) {
    case kRunQueued:
      ui_.run_pending();
      return 0;
    case WM_NCCALCSIZE:
      if (wparam == TRUE && IsZoomed(window)) {
        // A maximised window reaches past the monitor by its frame; keep
        // the client on the monitor.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        const UINT dpi = GetDpiForWindow(window);
        const int frame_x =
            GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
        // The system has a single padding metric, so the CX one serves the height as well.
        const int frame_y =
            GetSystemMetricsForDpi(SM_CYFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
        InflateRect(&params->rgrc[0], -frame_x, -frame_y);
      }
      return 0;  // no frame, no caption: the whole window is client
    case WM_NCHITTEST:
      return hit_test(lparam);
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // Windows wants physical pixels: a fitted minimum of 800 at scale 1.5 becomes 1200.
      info->ptMinTrackSize.x = to_physical(fitted_min_width_, scale());
      info->ptMinTrackSize.y = to_physical(fitted_min_height_, scale());
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The suggested rectangle is already in pixels of the new DPI, so it is used without
      // scaling. The resize sends WM_SIZE, which lays out the web view again.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      layout_web_view();
      // A minimised window reports a size of zero, which the page is not told about.
      if (wparam != SIZE_MINIMIZED) {
        // The size is the client area in physical pixels.
        const nlohmann::json payload{{"width", LOWORD(lparam)}, {"height", HIWORD(lparam)}};
        emit(kResizedEvent, payload.dump());
      }
      return 0;
    case WM_MOVE:
      // The browser cannot see its parent move, and needs the new position to place what it shows
      // outside its own area.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      // Hands the keyboard on to the page; otherwise key presses would stay with the host window.
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DESTROY:
      // The view goes with the window: answers still queued find no view.
      ui_.stop();
      release_web_view();
      // The loop ends on its own once the window is gone; a WM_QUIT would
      // outlive it in the thread's queue.
      window_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT WindowsShell::hit_test(LPARAM screen_point) {
  // The signed macros matter: on a monitor left of or above the primary one, screen coordinates
  // are negative, and LOWORD would turn them into large positive numbers.
  POINT point{GET_X_LPARAM(screen_point), GET_Y_LPARAM(screen_point)};
  ScreenToClient(window_, &point);
  RECT client{};
  GetClientRect(window_, &client);
  const bool resizable = (GetWindowLongW(window_, GWL_STYLE) & WS_THICKFRAME) != 0;
  // The client rectangle starts at 0, 0, so its right and bottom are the width and height. A
  // window that cannot be resized is passed as maximised, which gives it no borders.
  return hit_code(windows::hit_test(point.x, point.y, client.right, client.bottom, scale(),
                                    IsZoomed(window_) || !resizable));
}

// 96 DPI is 100 %, so 144 gives 1.5. Without a window or a readable DPI the scale is 1.0.
double WindowsShell::scale() const {
  const UINT dpi = window_ != nullptr ? GetDpiForWindow(window_) : 0;
  return dpi != 0 ? dpi / 96.0 : 1.0;
}

// Takes a size in logical pixels, fits it to the monitor the window is on and applies it. Creation
// and set_window_size both come through here. If the monitor cannot be read, fit_window gets a
// default WorkArea.
void WindowsShell::fit_to_work_area(double width, double height) {
  if (window_ == nullptr) return;
  const double s = scale();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  WorkArea area;
  if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    // In logical pixels, as the window's sizes are.
    area = WorkArea{static_cast<int>(std::lround(monitor.rcWork.left / s)),
                    static_cast<int>(std::lround(monitor.rcWork.top / s)),
                    static_cast<int>((monitor.rcWork.right - monitor.rcWork.left) / s),
                    static_cast<int>((monitor.rcWork.bottom - monitor.rcWork.top) / s)};
  }
  // Casting a double beyond the range of int is undefined, so large sizes are capped at one
  // million; infinity and NaN get the same value.
  const int w = std::isfinite(width) ? static_cast<int>(std::min(width, 1e6)) : 1000000;
  const int h = std::isfinite(height) ? static_cast<int>(std::min(height, 1e6)) : 1000000;
  const WindowFit fit = fit_window(w, h, static_cast<int>(min_width_), static_cast<int>(min_height_), area);
  // Stored before SetWindowPos, which asks for the minimum through WM_GETMINMAXINFO; an older,
  // larger minimum would hold the window open.
  fitted_min_width_ = fit.min_width;
  fitted_min_height_ = fit.min_height;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // Without both coordinates the window stays where it is, and the zeros from value_or are
  // ignored.
  if (!fit.x || !fit.y) flags |= SWP_NOMOVE;
  SetWindowPos(window_, nullptr, to_physical(fit.x.value_or(0), s), to_physical(fit.y.value_or(0), s),
               to_physical(fit.width, s), to_physical(fit.height, s), flags);
}

// Does nothing until on_controller has stored a controller, and again after the release.
void WindowsShell::layout_web_view() {
  if (!controller_ || window_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  const Bounds b = web_view_bounds(client.right, client.bottom, scale(), IsZoomed(window_) != 0);
  // RECT wants edges, not sizes: x 8 and width 984 give a right edge of 992.
  controller_->put_Bounds(RECT{b.x, b.y, b.x + b.width, b.y + b.height});
}

// ---- Host

void WindowsShell::emit(std::string_view event, std::string payload_json) {
  // Callable from any thread. The event name is copied because the view may point to text that is
  // gone when the work runs.
  ui_.post([this, event = std::string(event), payload = std::move(payload_json)] {
    // Asked at delivery, on the UI thread, so a page that has been replaced since the post gets
    // nothing it did not ask for.
    if (!events_.listened(event)) return;
    deliver_to_page(encode_event(event, payload));
  });
}

void WindowsShell::post_to_ui(std::function<void()> work) { ui_.post(std::move(work)); }

// The answer has two layers. An empty outer value means the loop ended before the question ran,
// which is an error; an empty inner one means there was no window or no readable monitor, and is
// returned as success without a monitor.
Result<std::optional<host::MonitorInfo>> WindowsShell::current_monitor() {
  auto answer = ui_.call([this]() -> std::optional<host::MonitorInfo> {
    if (window_ == nullptr) return std::nullopt;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return std::nullopt;
    // Physical pixels: the process is aware of each monitor's scale.
    return host::MonitorInfo{static_cast<unsigned>(monitor.rcMonitor.right - monitor.rcMonitor.left),
                             static_cast<unsigned>(monitor.rcMonitor.bottom - monitor.rcMonitor.top),
                             scale()};
  });
  if (!answer) return fail("the window is closed");
  return *answer;
}

Status WindowsShell::set_window_size(double width, double height) {
  // No value means the loop ended first, false that the window was already gone; both become the
  // same error. maximize_window and set_always_on_top follow this pattern.
  auto done = ui_.call([this, width, height] {
    if (window_ == nullptr) return false;
    fit_to_work_area(width, height);
    return true;
  });
  if (!done || !*done) return fail("the window is closed");
  return {};
}

Status WindowsShell::maximize_window() {
  auto done = ui_.call([this] {
    if (window_ == nullptr) return false;
    ShowWindow(window_, SW_MAXIMIZE);
    return true;
  });
  if (!done || !*done) return fail("the window is closed");
  return {};
}

Status WindowsShell::set_always_on_top(bool on_top) {
  auto done = ui_.call([this, on_top] {
    if (window_ == nullptr) return false;
    // The flags make Windows ignore the zero position and size and leave the focus alone; only the
    // stacking order changes.
    SetWindowPos(window_, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
  });
  if (!done || !*done) return fail("the window is closed");
  return {};
}

std::optional<std::string> WindowsShell::pick_folder(const std::string& initial_dir) {
  // The system dialog runs its own message loop, so the window keeps painting
  // whichever thread asks.
  return platform::show_folder_picker(initial_dir);
}

// A handler in the options takes every target. Otherwise web addresses go to the browser, and all
// else is treated as a path for Explorer. Navigation verdicts of open_external end up here too.
Status WindowsShell::open_with_default_handler(const std::string& target) {
  if (options_.open_external) return options_.open_external(target);
  if (is_web_address(target)) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number, not a real handle; values up to 32 are errors.
    if (result <= 32) return fail("cannot open " + target + " in the browser");
    return {};
  }
  // Explorer shows a folder, and a file in its folder: a file is never run.
  std::error_code ec;
  // With an error code the check does not throw: a path that cannot be examined counts as no
  // folder and takes the select form below.
  if (std::filesystem::is_directory(base::path_from_utf8(target), ec))
    return start_program({"explorer.exe", target});
  return start_program({"explorer.exe", "/select," + target});
}

Status WindowsShell::start_program(const std::vector<std::string>& argv) {
  auto started = platform::start_detached(argv);
  if (!started) return std::move(started).take_failure();
  return {};
}

// ---- WindowControl

bool WindowsShell::is_maximized() { return window_ != nullptr && IsZoomed(window_); }

void WindowsShell::toggle_maximize() {
  // Works from the window's present state, so it stays right when the user has maximised or
  // restored the window by other means.
  if (window_ != nullptr) ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
}

void WindowsShell::minimize() {
  if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

void WindowsShell::close() {
  // Posted: the page's message handler that asked is still on the stack.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

Status WindowsShell::start_dragging() {
  if (window_ == nullptr) return fail("the window is closed");
  // The page asks after its own press, so the button may be up again by now
  // (a quick click): a move begun then would follow the pointer unasked.
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  // GetAsyncKeyState reads the physical buttons, hence the look at the swapped setting. The high
  // bit means the button is down now; if it is not, the request succeeds without a move.
  if ((GetAsyncKeyState(primary) & 0x8000) == 0) return {};
  POINT point{};
  GetCursorPos(&point);
  // A mouse capture still held on this thread would keep the pointer's messages from the move
  // loop.
  ReleaseCapture();
  // As a press on a caption: the system's own move loop takes the window.
  PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  return {};
}

// One folder per application identifier, so applications do not share browser data. Where there is
// no local data folder, the temporary one takes its place.
std::filesystem::path web_view_data_dir(const config::AppContext& context) {
  const auto base = platform::local_data_dir();
  return (base ? *base : platform::temp_dir()) / base::path_from_utf8(context.identity.identifier) /
         L"WebView2";
}

void WindowsShell::report_runtime_failure(const std::string& text) {
  if (options_.report_runtime_failure) {
    options_.report_runtime_failure(text);
  } else {
    // The title falls back to a fixed text when there is no context or no main window.
    const config::WindowConfig* main = context_ != nullptr ? context_->window("main") : nullptr;
    show_runtime_message_box(main != nullptr ? main->title : std::string("ZiduravaduRER Setup"), text);
  }
}

// For failures in the browser's callbacks, where no caller can take an error: keeps the text for
// run(), shows it, then closes the window, which ends the loop.
void WindowsShell::fail_runtime(const std::string& text) {
  // Only the first failure counts. The text is stored before it is shown because a message box
  // pumps messages, and another callback may fail while it is open.
  if (!run_error_.empty()) return;
  run_error_ = text;
  report_runtime_failure(text);
  // The window may have been closed while the report was showing, so it is checked again.
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace zr::shell::windows
