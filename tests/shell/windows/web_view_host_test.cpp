// The window host against the tests' fake runtime, run by the program's own
// start-up (app::run) as the real program runs it: what the host asks of the
// runtime, and what it does with the runtime's events.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/startup.h"
#include "base/text.h"
#include "config/app_context.h"
#include "platform/user_dirs.h"
#include "shell/common/assets.h"
#include "shell/common/page_policy.h"
#include "shell/windows/win32.h"
#include "shell/windows/windows_shell.h"
#include "tests/shell/windows/fake_runtime.h"
#include "tests/support/test_support.h"

namespace zr::shell::windows {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::wstring kOrigin = L"http://app.localhost";

std::string utf8(const std::wstring& text) { return base::path_text(std::filesystem::path(text)); }

class HostRun {
 public:
  HostRun() {
    WindowsShellOptions options;
    options.environment = [this](const std::wstring& dir, ICoreWebView2EnvironmentOptions* o,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
      return fake.create_environment(dir, o, done);
    };
    options.open_external = [this](const std::string& target) {
      std::lock_guard lock(mutex_);
      opened_.push_back(target);
      return Status{};
    };
    options.report_runtime_failure = [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      failures_.push_back(text);
    };
    shell = std::make_unique<WindowsShell>(std::move(options));
  }

  // Runs the program with this shell; `drive` runs on a thread of its own
  // once the page was asked for, then the window is closed as a player would.
  int run(const std::function<void()>& drive, const std::vector<std::string>& args = {}) {
    return run_with(drive, [&] { return app::run(*shell, args); });
  }
  // The same with the shell alone, on a context of the test's own.
  int run_shell(const config::AppContext& context, const std::function<void()>& drive) {
    return run_with(drive, [&] {
      // Sized once shown, as the program's start-up hook sizes it.
      app::ShellCallbacks callbacks;
      callbacks.on_ready = [](host::Host& window) { (void)window.set_window_size(1180, 900); };
      return shell->run(context, std::move(callbacks)).ok() ? 0 : 101;
    });
  }

  template <class Start>
  int run_with(const std::function<void()>& drive, Start start) {
    std::thread driver;
    if (drive) {
      driver = std::thread([&] {
        if (fake.wait_for_navigation(120s)) {
          ui_thread_ = on_ui([] { return GetCurrentThreadId(); });
          drive();
        } else {
          ADD_FAILURE() << "the host never navigated";
        }
        // Dropped when the window is gone already (closed by the test).
        shell->post_to_ui([this] { shell->close(); });
      });
    }
    const int code = start();
    if (driver.joinable()) driver.join();
    return code;
  }

  // Runs fn on the window's thread and gives its value (a default one when
  // the window's thread never ran it).
  template <class Fn>
  auto on_ui(Fn fn) -> decltype(fn()) {
    using T = decltype(fn());
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    shell->post_to_ui([promise, fn]() mutable { promise->set_value(fn()); });
    if (future.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the window's thread did not run the work";
      return T{};
    }
    return future.get();
  }

  // Posts a page message without waiting for an answer.
  void send(const std::string& cmd) {
    const json message{{"id", ++next_id_}, {"cmd", cmd}, {"args", json::object()}, {"token", token()}};
    on_ui([&] {
      fake.web_message(kOrigin + L"/", widen(message.dump()));
      return true;
    });
  }

  // The page token, from the script the host has run on each new document.
  std::string token() const {
    for (const auto& script : fake.scripts()) {
      const std::string text = utf8(script);
      const auto at = text.find("\"token\":\"");
      if (at != std::string::npos) return text.substr(at + 9, 32);
    }
    return {};
  }

  // Posts a page message and waits for the reply it gets.
  json call(const std::string& cmd, const json& args = json::object(), bool with_token = true,
            const std::wstring& source = kOrigin + L"/welcome") {
    const std::size_t before = fake.posted().size();
    json message{{"id", ++next_id_}, {"cmd", cmd}, {"args", args}};
    if (with_token) message["token"] = token();
    on_ui([&] {
      fake.web_message(source, widen(message.dump()));
      return true;
    });
    if (!fake.wait_for_posted(before + 1, 60s)) return nullptr;
    const test::PostedMessage posted = fake.posted().at(before);
    EXPECT_EQ(posted.thread, ui_thread_) << "posted from another thread than the window's";
    return json::parse(utf8(posted.json));
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }

  test::FakeWebView2 fake;
  std::unique_ptr<WindowsShell> shell;
  DWORD ui_thread_ = 0;

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> failures_;
  int next_id_ = 0;
};

TEST(WebViewHost, AsksTheRuntimeForTheAppsOwnPageWithoutBrowserFeatures) {
  HostRun host;
  HWND window = nullptr;
  ASSERT_EQ(host.run([&] { window = host.on_ui([&] { return host.shell->window_handle(); }); }), 0);
  EXPECT_EQ(host.fake.parent_window(), window);
  EXPECT_EQ(host.fake.navigations(), std::vector<std::wstring>{kOrigin + L"/"});
  // Every request of the origin is the shell's, from every kind of resource (context 0: all).
  EXPECT_EQ(host.fake.resource_filters(), std::vector<std::wstring>{kOrigin + L"/* 0"});
  const auto settings = host.fake.settings();
  EXPECT_EQ(settings.at("AreDevToolsEnabled"), FALSE);
  EXPECT_EQ(settings.at("AreDefaultContextMenusEnabled"), FALSE);
  EXPECT_EQ(settings.at("AreBrowserAcceleratorKeysEnabled"), FALSE);
  EXPECT_EQ(settings.at("IsZoomControlEnabled"), FALSE);
  EXPECT_EQ(settings.at("IsStatusBarEnabled"), FALSE);
  EXPECT_EQ(settings.at("IsWebMessageEnabled"), TRUE);
  // The browser data lives with the user's local data, not beside the program.
  const auto local = platform::local_data_dir();
  ASSERT_TRUE(local);
  EXPECT_EQ(std::filesystem::path(host.fake.user_data_dir()),
            *local / "com.veldrastansmpapp.portable" / "WebView2");
  EXPECT_EQ(host.fake.target_browser_version().substr(0, 4), L"131.");
  // The page gets the shell's description in its top frame only.
  ASSERT_EQ(host.fake.scripts().size(), 1u);
  const std::string script = utf8(host.fake.scripts()[0]);
  EXPECT_NE(script.find("window === window.top"), std::string::npos) << script;
  EXPECT_NE(script.find("\"platform\":\"windows\""), std::string::npos) << script;
  EXPECT_NE(script.find("\"undecorated\":true"), std::string::npos) << script;
  EXPECT_TRUE(host.fake.controller_closed());
  EXPECT_EQ(host.fake.unexpected_calls(), std::vector<std::string>{});
}

TEST(WebViewHost, DeveloperToolsOnlyWhenAskedFor) {
  testing::ScopedEnv devtools("ZR_DEVTOOLS", "1");
  HostRun host;
  ASSERT_EQ(host.run([] {}), 0);
  const auto settings = host.fake.settings();
  EXPECT_EQ(settings.at("AreDevToolsEnabled"), TRUE);
  EXPECT_EQ(settings.at("AreDefaultContextMenusEnabled"), TRUE);
  EXPECT_EQ(settings.at("AreBrowserAcceleratorKeysEnabled"), TRUE);
}

// A small asset table of the test's own (the Windows build's own table is
// empty: the interface is built on Linux), stored as the build stores it.
struct TestAssets {
  std::vector<std::string> paths;
  std::vector<std::string> stored;
  std::vector<config::AssetEntry> entries;

  TestAssets() {
    const std::pair<const char*, std::string> files[] = {
        {"/index.html", "<!doctype html><html><body><div id=\"root\"></div></body></html>"},
        {"/assets/index-DtG5renZ.js", "import './chunk.js'; document.title = 'ZiduravaduRER';"},
        {"/assets/index-BH7dzbaG.css", "body { background: #0b0709; }"},
        {"/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/assets/font.woff2", std::string("wOF2\0\x01\xff\0tail", 12)},
    };
    for (const auto& [path, bytes] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      paths.emplace_back(path);
      stored.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], stored[i], 0});
  }
};

TEST(WebViewHost, EveryRouteIsAnsweredFromTheAssetTable) {
  HostRun host;
  const TestAssets assets;
  config::AppContext context = config::build_app_context();
  context.assets = assets.entries;
  const auto index_asset = resolve_asset(context.assets, "/index.html");
  ASSERT_TRUE(index_asset);
  const std::string index = index_asset->bytes;
  ASSERT_EQ(host.run_shell(
                context,
                [&] {
                  for (const auto& entry : context.assets) {
                    const auto response =
                        host.on_ui([&] { return host.fake.request(kOrigin + widen(entry.path)); });
                    const auto expected = resolve_asset(context.assets, entry.path);
                    ASSERT_TRUE(expected);
                    EXPECT_TRUE(response.answered) << entry.path;
                    EXPECT_EQ(response.status, 200) << entry.path;
                    EXPECT_EQ(response.body, expected->bytes) << entry.path;
                    EXPECT_EQ(utf8(response.header(L"Content-Type")), std::string(mime_type_for(entry.path)))
                        << entry.path;
                    EXPECT_EQ(utf8(response.header(L"Content-Security-Policy")),
                              std::string(kPageContentSecurityPolicy))
                        << entry.path;
                  }
                  // The interface's routes, with and without a slash, query or
                  // fragment, and unknown files all get the page.
                  for (const wchar_t* route : {L"", L"/", L"/install", L"/settings/", L"/review?step=2#top",
                                               L"/assets/not-built.js", L"/%77elcome"}) {
                    const auto response = host.on_ui([&] { return host.fake.request(kOrigin + route); });
                    EXPECT_EQ(response.status, 200) << utf8(route);
                    EXPECT_EQ(response.body, index) << utf8(route);
                    EXPECT_EQ(response.header(L"Content-Type"), L"text/html") << utf8(route);
                  }
                  // Requests of other origins are not the shell's to answer.
                  for (const wchar_t* foreign :
                       {L"https://example.com/index.html", L"http://app.localhost.evil/"}) {
                    EXPECT_FALSE(host.on_ui([&] { return host.fake.request(foreign); }).answered)
                        << utf8(foreign);
                  }
                }),
            0);
  EXPECT_EQ(host.fake.unexpected_calls(), std::vector<std::string>{});
}

TEST(WebViewHost, PageMessagesAreDispatchedAndAnsweredOnTheWindowThread) {
  HostRun host;
  ASSERT_EQ(
      host.run(
          [&] {
            // One of the program's commands, answered by its dispatcher.
            const json launch = host.call("get_launch_options");
            EXPECT_EQ(launch["ok"], true) << launch.dump();
            EXPECT_EQ(launch["value"], (json{{"action", "install"}, {"autoRun", true}})) << launch.dump();
            // One of the shell's own, within the grants.
            const json version = host.call("plugin:app|version");
            EXPECT_EQ(version["value"], "1.1.0") << version.dump();
            // A shell command outside the grants is refused by name.
            const json size = host.call("plugin:window|set_size", {{"label", "main"}});
            EXPECT_EQ(size["ok"], false) << size.dump();
            EXPECT_NE(size["error"].get<std::string>().find("set_size"), std::string::npos);
            // Without the page's token, or from another origin, nothing runs.
            const json no_token = host.call("get_launch_options", json::object(), false);
            EXPECT_EQ(no_token["ok"], false) << no_token.dump();
            const json foreign =
                host.call("get_launch_options", json::object(), true, L"https://example.com/");
            EXPECT_EQ(foreign["ok"], false) << foreign.dump();
            // A message that is no string is not the interface's: no answer.
            const std::size_t before = host.fake.posted().size();
            host.on_ui([&] {
              host.fake.web_message_not_a_string(kOrigin + L"/",
                                                 L"{\"id\":99,\"cmd\":\"get_launch_options\"}");
              return true;
            });
            EXPECT_EQ(host.call("plugin:app|version")["value"], "1.1.0");
            EXPECT_EQ(host.fake.posted().size(), before + 1);
          },
          {"--action", "install", "--auto-run"}),
      0);
}

TEST(WebViewHost, EventsFromWorkerThreadsReachThePageOnTheWindowThread) {
  HostRun host;
  ASSERT_EQ(host.run([&] {
    EXPECT_EQ(host.call("plugin:event|listen", {{"event", "installer://progress"}})["ok"], true);
    const std::size_t before = host.fake.posted().size();
    std::thread worker([&] {
      host.shell->emit("other://event", "{}");  // nobody listens: never sent
      host.shell->emit("installer://progress", R"({"kind":"log","statusMessage":"hello"})");
    });
    worker.join();
    ASSERT_TRUE(host.fake.wait_for_posted(before + 1, 60s));
    const auto posted = host.fake.posted();
    ASSERT_EQ(posted.size(), before + 1);
    EXPECT_EQ(json::parse(utf8(posted.back().json)),
              (json{{"event", "installer://progress"},
                    {"payload", {{"kind", "log"}, {"statusMessage", "hello"}}}}));
    EXPECT_EQ(posted.back().thread, host.ui_thread_);
    // A new document starts without the old page's listeners.
    host.on_ui([&] {
      host.fake.content_loading();
      return true;
    });
    std::thread([&] { host.shell->emit("installer://progress", "{}"); }).join();
    host.on_ui([] { return true; });  // whatever was queued before has run
    EXPECT_EQ(host.fake.posted().size(), before + 1);
  }),
            0);
}

TEST(WebViewHost, ThePageNeverLeavesItsOrigin) {
  HostRun host;
  struct Case {
    const wchar_t* uri;
    bool user;
    bool cancelled;
    bool opened;
  };
  const Case navigations[] = {
      {L"http://app.localhost/install", false, false, false},
      {L"https://example.com/guide", true, true, true},    // a link the player followed: the browser
      {L"https://example.com/guide", false, true, false},  // a script's redirect: nowhere
      {L"http://example.com/", true, true, false},
      {L"http://app.localhost.evil/", true, true, false},
      {L"file:///C:/Windows/win.ini", true, true, false},
      {L"javascript:alert(1)", true, true, false},
  };
  const Case new_windows[] = {
      {L"https://example.com/page", true, true, true},
      {L"http://app.localhost/about", true, true, false},
      {L"data:text/html,hi", true, true, false},
  };
  std::vector<std::string> expected_opened;
  ASSERT_EQ(host.run([&] {
    for (const auto& c : navigations) {
      const bool cancelled = host.on_ui([&] { return host.fake.navigation_starting(c.uri, c.user); });
      EXPECT_EQ(cancelled, c.cancelled) << utf8(c.uri);
      if (c.opened) expected_opened.push_back(utf8(c.uri));
    }
    for (const auto& c : new_windows) {
      // Handled always: the runtime never opens a window of its own.
      const bool handled = host.on_ui([&] { return host.fake.new_window_requested(c.uri, c.user); });
      EXPECT_TRUE(handled) << utf8(c.uri);
      if (c.opened) expected_opened.push_back(utf8(c.uri));
    }
  }),
            0);
  EXPECT_EQ(host.opened(), expected_opened);
}

// The window's geometry as the system asks it (messages sent to the real
// window), here at the display's 100 %; other scales are the frame
// functions' (window_frame_test).
TEST(WebViewHost, UndecoratedWindowWithMinimumSizeAndResizeBorders) {
  HostRun host;
  ASSERT_EQ(host.run([&] {
    host.on_ui([&] {
      HWND window = host.shell->window_handle();
      RECT outer{}, client{};
      GetWindowRect(window, &outer);
      GetClientRect(window, &client);
      // No caption and no frame: the client is the whole window.
      EXPECT_EQ(client.right, outer.right - outer.left);
      EXPECT_EQ(client.bottom, outer.bottom - outer.top);
      MINMAXINFO info{};
      SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
      EXPECT_EQ(info.ptMinTrackSize.x, 1160);
      EXPECT_EQ(info.ptMinTrackSize.y, 900);
      const auto hit = [&](int x, int y) {
        return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(outer.left + x, outer.top + y));
      };
      const int w = client.right;
      const int h = client.bottom;
      EXPECT_EQ(hit(1, h / 2), HTLEFT);
      EXPECT_EQ(hit(w - 2, h / 2), HTRIGHT);
      EXPECT_EQ(hit(w / 2, 0), HTTOP);
      EXPECT_EQ(hit(w / 2, h - 1), HTBOTTOM);
      EXPECT_EQ(hit(2, 2), HTTOPLEFT);
      EXPECT_EQ(hit(w - 1, h - 1), HTBOTTOMRIGHT);
      EXPECT_EQ(hit(w / 2, h / 2), HTCLIENT);
      EXPECT_EQ(hit(6, 40), HTCLIENT);
      // The web view covers all but the border.
      const RECT bounds = host.fake.bounds();
      EXPECT_EQ(bounds.left, 5);
      EXPECT_EQ(bounds.top, 5);
      EXPECT_EQ(bounds.right, w - 5);
      EXPECT_EQ(bounds.bottom, h - 5);
      return true;
    });
  }),
            0);
}

TEST(WebViewHost, TitleBarCommandsMaximiseMinimiseAndClose) {
  HostRun host;
  const int code = host.run([&] {
    HWND window = host.on_ui([&] { return host.shell->window_handle(); });
    EXPECT_EQ(host.call("plugin:window|is_maximized")["value"], false);
    EXPECT_EQ(host.call("plugin:window|toggle_maximize")["ok"], true);
    EXPECT_TRUE(host.on_ui([&] { return IsZoomed(window) != 0; }));
    EXPECT_EQ(host.call("plugin:window|is_maximized")["value"], true);
    // Maximised, the web view takes the whole client: no border to resize by.
    host.on_ui([&] {
      RECT client{};
      GetClientRect(window, &client);
      const RECT bounds = host.fake.bounds();
      EXPECT_EQ(bounds.left, 0);
      EXPECT_EQ(bounds.right, client.right);
      return true;
    });
    // The drag region's double press toggles back.
    EXPECT_EQ(host.call("plugin:window|internal_toggle_maximize")["ok"], true);
    EXPECT_FALSE(host.on_ui([&] { return IsZoomed(window) != 0; }));
    EXPECT_EQ(host.call("plugin:window|minimize")["ok"], true);
    EXPECT_TRUE(host.on_ui([&] { return IsIconic(window) != 0; }));
    // A press on a drag region whose button is already up moves nothing.
    EXPECT_EQ(host.call("plugin:window|start_dragging")["ok"], true);
    // The window goes at once, with the answer still queued for it.
    host.send("plugin:window|close");
  });
  EXPECT_EQ(code, 0);
}

TEST(WebViewHost, RuntimeThatFailsToStartEndsTheProgramWith101) {
  HostRun host;
  host.fake.fail_environment_with(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(host.run(nullptr), 101);
  const auto failures = host.failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("could not start the Microsoft Edge WebView2 Runtime"), std::string::npos)
      << failures[0];
  EXPECT_NE(failures[0].find("0x80070002"), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos);
}

}  // namespace
}  // namespace zr::shell::windows
