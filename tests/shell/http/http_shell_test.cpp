// Drives the real ziduravadurer-http-shell over loopback.
#include <httplib.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/download/scripted_server.h"
#include "tests/shell/http/shell_client.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

using nlohmann::json;

class ShellProcess {
 public:
#ifdef _WIN32
  explicit ShellProcess(std::vector<std::string> args) : process_(args) {
    first_line_ = process_.listening_line();
    parse_first_line();
  }
#else
  explicit ShellProcess(std::vector<std::string> args) {
    std::string binary = (zr::testing::build_dir() / "shell" / "http" / "ziduravadurer-http-shell").string();
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
    // Everything on standard error, kept for the checks at the end.
    err_reader_ = std::thread([this] {
      char buf[4096];
      ssize_t n;
      while ((n = read(err_fd_, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mutex_);
        stderr_.append(buf, static_cast<std::size_t>(n));
      }
    });
    first_line_ = read_line();
    parse_first_line();
  }

  ~ShellProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_fd_);
    if (err_reader_.joinable()) err_reader_.join();
    close(err_fd_);
  }
#endif

  const std::string& first_line() const { return first_line_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    return c;
  }

  // One command with the token in the header; the whole answer envelope.
  json rpc(int id, const std::string& cmd, const json& args = json::object()) {
    auto c = client();
    auto res = c.Post("/rpc", {{"X-Token", token_}}, json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump(),
                      "application/json");
    if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
    return json::parse(res->body);
  }

  json get_json(const std::string& path) {
    auto res = client().Get((path + "?token=" + token_).c_str());
    if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
    return json::parse(res->body);
  }

#ifdef _WIN32
  // Ends the shell as the system would and gives its exit status.
  int terminate() { return process_.close_console(); }

  // Standard output and error together on Windows: the checks look for what must not be there.
  std::string standard_error() { return process_.output(); }

 private:
  zr::testing::WindowsShellProcess process_;
#else
  // Ends the shell as the system would and gives its exit status.
  int terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    if (err_reader_.joinable()) err_reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string standard_error() {
    std::lock_guard lock(mutex_);
    return stderr_;
  }

 private:
  std::string read_line() {
    std::string line;
    char c;
    while (read(out_fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::thread err_reader_;
  std::mutex mutex_;
  std::string stderr_;
#endif
  void parse_first_line() {
    const std::string prefix = "listening http://127.0.0.1:";
    if (first_line_.rfind(prefix, 0) != 0) return;
    auto rest = first_line_.substr(prefix.size());
    port_ = std::stoi(rest.substr(0, rest.find('/')));
    token_ = rest.substr(rest.find("token=") + 6);
  }

  std::string first_line_;
  int port_ = 0;
  std::string token_;
};

TEST(HttpShell, ListensOnLoopbackWithARandomToken) {
  ShellProcess a({}), b({});
  ASSERT_GT(a.port(), 0) << a.first_line();
  EXPECT_EQ(a.first_line(),
            "listening http://127.0.0.1:" + std::to_string(a.port()) + "/?token=" + a.token());
  EXPECT_GE(a.token().size(), 32u);
  EXPECT_NE(a.token(), b.token());
  EXPECT_EQ(a.terminate(), 0);
  EXPECT_EQ(b.terminate(), 0);
}

// Whether a socket that asks to share addresses (SO_REUSEADDR on Windows,
// SO_REUSEPORT on Linux) can listen on 127.0.0.1:<port>.
bool shared_bind_succeeds(int port) {
#ifdef _WIN32
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  const BOOL yes = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  const int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  const bool listening =
      bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(s, 1) == 0;
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
  return listening;
}

// Another program cannot listen on the shell's port beside it: it would be
// handed some of the page's requests, and their token with them.
TEST(HttpShell, NoOtherSocketSharesItsPort) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  EXPECT_FALSE(shared_bind_succeeds(shell.port()));
  EXPECT_EQ(shell.rpc(1, "get_launch_options")["ok"], true);
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, CommandsNeedTheTokenHeaderFromTheShellsOwnOrigin) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  auto c = shell.client();
  const std::string body = R"({"id":1,"cmd":"get_launch_options","args":{}})";
  const std::string own = "http://127.0.0.1:" + std::to_string(shell.port());
  const std::string other_port =
      "http://127.0.0.1:" + std::to_string(shell.port() == 1 ? 2 : shell.port() - 1);
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", "/rpc", {}, 403},
      {"wrong token", "/rpc", {{"X-Token", "wrong"}}, 403},
      {"a prefix of the token", "/rpc", {{"X-Token", shell.token().substr(1)}}, 403},
      {"token only in the query", "/rpc?token=" + shell.token(), {}, 403},
      {"token only as a cookie", "/rpc", {{"Cookie", "zr_token=" + shell.token()}}, 403},
      {"another local port", "/rpc", {{"X-Token", shell.token()}, {"Origin", other_port}}, 403},
      {"localhost is another origin",
       "/rpc",
       {{"X-Token", shell.token()}, {"Origin", "http://localhost:" + std::to_string(shell.port())}},
       403},
      {"an opaque origin", "/rpc", {{"X-Token", shell.token()}, {"Origin", "null"}}, 403},
      {"same site, other origin", "/rpc", {{"X-Token", shell.token()}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {"cross site", "/rpc", {{"X-Token", shell.token()}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"own origin with own fetch site",
       "/rpc",
       {{"X-Token", shell.token()}, {"Origin", own}, {"Sec-Fetch-Site", "same-origin"}},
       200},
      {"a client that names no origin", "/rpc", {{"X-Token", shell.token()}}, 200},
  };
  for (const auto& k : cases) {
    auto res = c.Post(k.path.c_str(), k.headers, body, "application/json");
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, k.status) << k.what;
    EXPECT_FALSE(res->has_header("Set-Cookie")) << k.what;
  }
  // The event stream and the test endpoints take the token in the query too,
  // under the same origin rule.
  for (const char* path : {"/events", "/__window", "/__opened"}) {
    EXPECT_EQ(c.Get(path)->status, 403) << path;
    EXPECT_EQ(c.Get((std::string(path) + "?token=x").c_str())->status, 403) << path;
    EXPECT_EQ(
        c.Get((std::string(path) + "?token=" + shell.token()).c_str(), {{"Origin", other_port}})->status, 403)
        << path;
    EXPECT_EQ(
        c.Get((std::string(path) + "?token=" + shell.token()).c_str(), {{"Sec-Fetch-Site", "same-site"}})
            ->status,
        403)
        << path;
  }
  EXPECT_EQ(shell.get_json("/__opened"), json::array());
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, AssetsAreServedWithoutTokenOrCookie) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  auto c = shell.client();
  for (const char* path : {"/", "/index.html", "/install/progress"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    // Without a built interface the table is empty and answers not found;
    // either way nothing asks for the token or hands it out.
    EXPECT_NE(res->status, 403) << path;
    EXPECT_FALSE(res->has_header("Set-Cookie")) << path;
    EXPECT_EQ(res->body.find(shell.token()), std::string::npos) << path;
  }
  auto with_token = c.Get(("/?token=" + shell.token()).c_str());
  ASSERT_TRUE(with_token);
  EXPECT_FALSE(with_token->has_header("Set-Cookie"));
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, CommandsAndLaunchFlags) {
  ShellProcess shell({"--action", "Install", "--auto-run", "--minecraft-dir", "/games/mc", "--fake-picker",
                      "/picked/folder"});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  EXPECT_EQ(shell.rpc(1, "get_launch_options"),
            (json{{"id", 1}, {"ok", true}, {"value", {{"action", "install"}, {"autoRun", true}}}}));
  // The override reached the page through the saved settings file.
  auto settings = shell.rpc(2, "load_settings");
  EXPECT_EQ(settings["value"]["minecraftDir"], "/games/mc");
  EXPECT_EQ(shell.rpc(3, "select_folder", {{"initialDir", "/x"}}),
            (json{{"id", 3}, {"ok", true}, {"value", "/picked/folder"}}));
  auto unknown = shell.rpc(4, "Load_Settings");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_TRUE(unknown["error"].is_string());
  auto bad = shell.rpc(5, "open_folder", {{"path", 5}});
  EXPECT_EQ(bad["ok"], false);
  EXPECT_NE(bad["error"].get<std::string>().find("`path`"), std::string::npos);
  EXPECT_EQ(shell.rpc(6, "cancel_install")["value"], false);
  // Shell commands pass the same grants as in the native window.
  EXPECT_EQ(shell.rpc(8, "plugin:window|is_maximized")["value"], false);
  auto refused = shell.rpc(9, "plugin:window|set_size", {{"width", 10}, {"height", 10}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["error"].get<std::string>().find("set_size"), std::string::npos) << refused.dump();
  auto profile = shell.rpc(7, "inspect_system", {{"request", {{"minecraftDir", "/"}, {"javaPath", ""}}}});
  EXPECT_EQ(profile["ok"], true) << profile.dump();
  // An id the answer could not carry as it came is refused, never turned into another one.
  auto huge =
      shell.client().Post("/rpc", {{"X-Token", shell.token()}},
                          R"({"id":18446744073709551615,"cmd":"get_launch_options"})", "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 400) << huge->body;
  EXPECT_EQ(huge->body.find("-1"), std::string::npos) << huge->body;
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, OpenedTargetsAreRecordedInOrder) {
  zr::testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "a");
  zr::testing::write_file(dir / "a" / "file.txt", "x");
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  EXPECT_EQ(shell.rpc(1, "open_folder", {{"path", dir.path().string()}})["ok"], true);
  EXPECT_EQ(shell.rpc(2, "open_folder", {{"path", (dir / "a" / "file.txt").string()}})["ok"], true);
  EXPECT_EQ(shell.rpc(3, "open_folder", {{"path", (dir / "missing").string()}})["error"],
            "Path does not exist.");
  EXPECT_EQ(shell.get_json("/__opened"), (json{dir.path().string(), (dir / "a").string()}));
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, FakeWindowFollowsTheStartUpHook) {
  struct Case {
    std::vector<std::string> args;
    json window;
  };
  // Sizes, minimum and place of the fake window; a place of null is the system's choice.
  const auto window = [](double w, double h, double min_w, double min_h, json x, json y, bool maximized,
                         bool on_top) {
    return json{{"width", w},
                {"height", h},
                {"minWidth", min_w},
                {"minHeight", min_h},
                {"x", x},
                {"y", y},
                {"maximized", maximized},
                {"minimized", false},
                {"alwaysOnTop", on_top}};
  };
  const Case cases[] = {
      {{"--fake-monitor", "1920x1080@1"}, window(1690, 972, 1160, 900, nullptr, nullptr, false, false)},
      {{}, window(1520, 1120, 1160, 900, nullptr, nullptr, false, false)},
      // A screen smaller than the minimum: size and minimum held to it, the window centred.
      {{"--fake-monitor", "1366x768@1"}, window(1202, 768, 1160, 768, 82, 0, false, false)},
      {{"--fake-monitor", "1280x720@2", "--window-width", "1000", "--always-on-top"},
       window(640, 360, 640, 360, 0, 0, false, true)},
      {{"--fake-monitor", "2560x1440@1", "--window-width", "1000"},
       window(1000, 1296, 1160, 900, nullptr, nullptr, false, false)},
      // An infinite width is accepted but reaches the window as a finite size.
      {{"--window-width", "inf"}, window(32767, 1120, 1160, 900, nullptr, nullptr, false, false)},
      {{"--fake-monitor", "2560x1440@1", "--start-maximized", "--window-width", "1000"},
       window(2560, 1440, 1160, 900, nullptr, nullptr, true, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    ShellProcess shell(c.args);
    ASSERT_GT(shell.port(), 0) << shell.first_line();
    EXPECT_EQ(shell.get_json("/__window"), c.window);
    EXPECT_EQ(shell.terminate(), 0);
  }
}

TEST(HttpShell, EventsArriveOverServerSentEvents) {
  ShellProcess shell({"--fake-monitor", "1920x1080@1"});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  std::mutex mutex;
  std::condition_variable changed;
  std::string received;
  bool connected = false, got_event = false;
  std::thread listener([&] {
    auto c = shell.client();
    c.Get(("/events?token=" + shell.token()).c_str(), [&](const char* data, std::size_t len) {
      std::lock_guard lock(mutex);
      received.append(data, len);
      connected = received.find(": connected") != std::string::npos;
      got_event = received.find("data: ") != std::string::npos &&
                  received.find("\n\n", received.find("data: ")) != std::string::npos;
      changed.notify_all();
      return !got_event;
    });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return connected; });
  }
  EXPECT_EQ(shell.rpc(1, "plugin:window|toggle_maximize")["ok"], true);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return got_event; });
  }
  listener.join();
  auto start = received.find("data: ") + 6;
  json event = json::parse(received.substr(start, received.find('\n', start) - start));
  EXPECT_EQ(event, (json{{"event", "window://resized"}, {"payload", {{"width", 1920}, {"height", 1080}}}}));
  EXPECT_EQ(shell.get_json("/__window")["maximized"], true);
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, RequestBodiesAreNeverLogged) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  json settings = shell.rpc(1, "load_settings")["value"];
  settings["archivePassword"] = "pw-must-not-leak";
  settings["httpsProxy"] = "http://user:proxy-secret@127.0.0.1:1";
  EXPECT_EQ(shell.rpc(2, "save_settings", {{"settings", settings}})["ok"], true);
  settings.erase("theme");
  EXPECT_EQ(shell.rpc(3, "save_settings", {{"settings", settings}})["ok"], false);
  EXPECT_EQ(shell.terminate(), 0);
  auto err = shell.standard_error();
  EXPECT_EQ(err.find("pw-must-not-leak"), std::string::npos) << err;
  EXPECT_EQ(err.find("proxy-secret"), std::string::npos) << err;
}

// One raw connection to the shell, for requests no well-behaved client sends
// (on BSD sockets or winsock).
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(zr::testing::tcp_socket()) {
    connected_ =
        fd_ != zr::testing::kNoSocket && zr::testing::connect_loopback(fd_, static_cast<uint16_t>(port));
  }
  ~RawConnection() { zr::testing::close_socket(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send_text(std::string_view text) {
    while (connected_ && !text.empty()) {
      if (!zr::testing::wait_writable(fd_, 5000)) return false;
      const long n = zr::testing::send_some(fd_, text);
      if (n < 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return connected_;
  }
  // Everything the shell sends until it closes the connection (bounded by `limit`).
  std::string read_to_end(std::chrono::milliseconds limit) {
    return read_until([](const std::string&) { return false; }, limit);
  }
  // What the shell sends until `enough` says so, it closes the connection or `limit` passes.
  template <class Enough>
  std::string read_until(Enough enough, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!enough(out) && std::chrono::steady_clock::now() < end) {
      if (!zr::testing::wait_readable(fd_, 50)) continue;
      char buf[4096];
      const long n = zr::testing::recv_some(fd_, buf, sizeof buf);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Whether the shell has ended the connection (without waiting).
  bool closed_by_shell() {
    if (!closed_ && zr::testing::wait_readable(fd_, 0)) {
      char buf[256];
      if (zr::testing::recv_some(fd_, buf, sizeof buf) <= 0) closed_ = true;
    }
    return closed_;
  }
  bool closed() const { return closed_; }

 private:
  zr::testing::Socket fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// A body must be declared and small before any of it is read: a huge one is
// refused at once (with or without the token), and its connection closed.
TEST(HttpShell, RequestBodiesAreBoundedBeforeTheyAreRead) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  const std::string token = "X-Token: " + shell.token() + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    const char* status;
  };
  const Case cases[] = {
      {"768 MiB without the token", "Content-Length: 805306368\r\n", "HTTP/1.1 413"},
      {"768 MiB with the token", token + "Content-Length: 805306368\r\n", "HTTP/1.1 413"},
      {"one byte past the limit", token + "Content-Length: 4194305\r\n", "HTTP/1.1 413"},
      {"a chunked body", token + "Transfer-Encoding: chunked\r\n", "HTTP/1.1 411"},
      {"no length", token, "HTTP/1.1 411"},
      {"a length that is no number", token + "Content-Length: 12abc\r\n", "HTTP/1.1 411"},
  };
  for (const auto& c : cases) {
    RawConnection raw(shell.port());
    // The headers alone: the answer must not wait for the body.
    ASSERT_TRUE(raw.send_text("POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.head + "\r\n")) << c.what;
    const std::string answer = raw.read_to_end(std::chrono::seconds(20));
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer;
    EXPECT_TRUE(raw.closed()) << c.what << ": the connection stays open with its body unread";
  }
  // A body at the limit is read and answered as usual.
  auto c = shell.client();
  auto big =
      c.Post("/rpc", {{"X-Token", shell.token()}},
             R"({"id":7,"cmd":"get_launch_options","args":{},"pad":")" + std::string(4000000, 'x') + "\"}",
             "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 200);
  EXPECT_EQ(shell.rpc(1, "get_launch_options")["ok"], true);
  EXPECT_EQ(shell.terminate(), 0);
}

// Connections that send a header line now and then are cut at the request
// deadline, so they cannot hold every worker and the page still gets answers.
TEST(HttpShell, SlowRequestsAreCutAtTheDeadline) {
  ShellProcess shell({"--request-deadline-ms", "1000"});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  constexpr int kSlow = 12;    // more than the shell has workers
  constexpr int kLines = 480;  // a line every 250 ms until answered and all cut: at most 120 s
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(shell.port()));
    ASSERT_TRUE(slow.back()->send_text("GET /__window?token=" + shell.token() + " HTTP/1.1\r\n"));
  }
  std::atomic<int> cut{0};
  std::atomic<bool> trickling{true};
  std::atomic<bool> answered{false};
  std::thread trickle([&] {
    for (int line = 0; line < kLines && (cut < kSlow || !answered); ++line) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      for (auto& s : slow) {
        if (s->closed()) continue;
        if (s->closed_by_shell() || !s->send_text("X-Slow: " + std::to_string(line) + "\r\n")) {
          s->read_to_end(std::chrono::milliseconds(0));
          ++cut;
        }
      }
    }
    trickling = false;
  });
  // While they trickle, a command is answered: the lines go on until it is
  // and the shell has cut them all, however slow the machine is.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto client = shell.client();
  client.set_read_timeout(180, 0);
  auto res = client.Post("/rpc", {{"X-Token", shell.token()}},
                         R"({"id":1,"cmd":"get_launch_options","args":{}})", "application/json");
  const bool answered_while_trickling = trickling;
  answered = true;
  trickle.join();
  ASSERT_TRUE(res) << "no answer while slow requests held the shell";
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(answered_while_trickling) << "answered only once the slow requests stopped";
  EXPECT_EQ(cut.load(), kSlow) << "slow requests outlived the deadline";
  EXPECT_EQ(shell.terminate(), 0);
}

// A version file sent a byte every 100 ms: a plan against it takes 2 s or so.
zr::testing::ScriptedServer dripping_version_source() {
  return zr::testing::ScriptedServer([](const zr::testing::HttpRequest&, zr::testing::Connection& c) {
    const std::string body = "4.2.0\n" + std::string(14, ' ');
    if (!c.send(zr::testing::response_head(200, "OK", {{"Content-Length", std::to_string(body.size())}})))
      return false;
    for (char byte : body)
      if (!c.pause(std::chrono::milliseconds(100)) || !c.send(std::string(1, byte))) return false;
    return true;
  });
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Commands that hold every worker (plans against a slow source) leave later
// requests queued; their deadline starts when a worker starts reading them,
// so they are answered, not cut while they wait.
TEST(HttpShell, RequestsQueuedBehindBusyWorkersAreAnswered) {
  ShellProcess shell({"--request-deadline-ms", "1000"});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  auto source = dripping_version_source();
  json settings = shell.rpc(1, "load_settings")["value"];
  settings["remoteVersionUrl"] = source.url("/version.txt");
  const json request{{"action", "install"}, {"settings", settings}};
  constexpr int kParallel = 12;  // more than the shell has workers
  std::vector<json> answers(kParallel);
  std::vector<std::thread> callers;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kParallel; ++i) {
    callers.emplace_back([&, i] {
      auto c = shell.client();
      c.set_read_timeout(60, 0);
      auto res =
          c.Post("/rpc", {{"X-Token", shell.token()}},
                 json{{"id", 100 + i}, {"cmd", "plan_install"}, {"args", {{"request", request}}}}.dump(),
                 "application/json");
      answers[static_cast<std::size_t>(i)] =
          res ? json{{"status", res->status}, {"body", res->body}} : json();
    });
  }
  for (auto& t : callers) t.join();
  std::printf("[ figure ] %d parallel plan_install against a dripping source: %.2f s\n", kParallel,
              seconds_since(start));
  for (int i = 0; i < kParallel; ++i) {
    const json& a = answers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(a.is_object()) << "command " << i << " was closed unanswered";
    ASSERT_EQ(a["status"], 200) << a.dump();
    const json envelope = json::parse(a["body"].get<std::string>());
    EXPECT_EQ(envelope["id"], 100 + i);
    EXPECT_EQ(envelope["value"]["onlineVersion"], "4.2.0") << envelope.dump();
  }
  EXPECT_EQ(shell.terminate(), 0);
}

// Open event streams take none of the workers the commands need, and a stream
// the page closed is let go at once: many quick reloads never run the shell
// out of streams.
TEST(HttpShell, EventStreamsLeaveTheWorkersToCommands) {
  ShellProcess shell({});
  ASSERT_GT(shell.port(), 0) << shell.first_line();
  const std::string open_events =
      "GET /events?token=" + shell.token() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const auto connected = [](const std::string& got) {
    return got.find(": connected\n\n") != std::string::npos;
  };
  constexpr int kStreams = 12;  // more than the shell has workers
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<RawConnection>(shell.port()));
    ASSERT_TRUE(streams.back()->send_text(open_events));
    const std::string head = streams.back()->read_until(connected, std::chrono::seconds(20));
    ASSERT_TRUE(connected(head)) << "stream " << i << " got: " << head;
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
  }
  auto c = shell.client();
  c.set_read_timeout(30, 0);
  auto start = std::chrono::steady_clock::now();
  auto res = c.Post("/rpc", {{"X-Token", shell.token()}}, R"({"id":1,"cmd":"plugin:window|toggle_maximize"})",
                    "application/json");
  std::printf("[ figure ] /rpc with %d open streams: %.3f s\n", kStreams, seconds_since(start));
  ASSERT_TRUE(res) << "no answer while the streams were open";
  EXPECT_EQ(res->status, 200);
  // Every stream gets the event the command caused.
  for (auto& stream : streams) {
    const std::string got = stream->read_until(
        [](const std::string& text) { return text.find("window://resized") != std::string::npos; },
        std::chrono::seconds(20));
    EXPECT_NE(got.find("data: {\"event\":\"window://resized\""), std::string::npos) << got;
  }
  streams.clear();

  constexpr int kCycles = 128;  // four times as many streams as the shell keeps open at once
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCycles; ++i) {
    RawConnection stream(shell.port());
    ASSERT_TRUE(stream.send_text(open_events));
    const std::string head = stream.read_until(connected, std::chrono::seconds(20));
    ASSERT_TRUE(connected(head)) << "cycle " << i << " got: " << head;
  }
  std::printf("[ figure ] %d /events connect/close cycles: %.2f s\n", kCycles, seconds_since(start));
  EXPECT_EQ(shell.rpc(2, "get_launch_options")["ok"], true);
  EXPECT_EQ(shell.terminate(), 0);
}

TEST(HttpShell, BadShellFlagsStopBeforeListening) {
  std::string out;
  auto binary = (zr::testing::build_dir() / "shell" / "http" / "ziduravadurer-http-shell").string();
  EXPECT_EQ(zr::testing::run_program({binary, "--port", "x"}, &out), 2);
  EXPECT_EQ(zr::testing::run_program({binary, "--fake-monitor", "1920x1080"}, &out), 2);
  EXPECT_EQ(zr::testing::run_program({binary, "--request-deadline-ms", "0"}, &out), 2);
  EXPECT_EQ(out.find("listening"), std::string::npos);
}

TEST(HttpShell, HelpPrintsTheFlagsAndStartsNothing) {
  auto binary = (zr::testing::build_dir() / "shell" / "http" / "ziduravadurer-http-shell").string();
  for (const char* flag : {"--help", "-h"}) {
    std::string out;
    EXPECT_EQ(zr::testing::run_program({binary, flag}, &out), 0) << flag;
    EXPECT_NE(out.find("usage: ziduravadurer-http-shell"), std::string::npos) << out;
    EXPECT_NE(out.find("--request-deadline-ms"), std::string::npos) << out;
    EXPECT_EQ(out.find("listening"), std::string::npos) << out;
  }
  // The value of a program flag is never read as the shell's flag.
  std::string out;
  EXPECT_EQ(zr::testing::run_program({binary, "--minecraft-dir", "--help", "--port", "x"}, &out), 2);
}

}  // namespace
