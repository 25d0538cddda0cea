#pragma once
// Real servers for the download tests, all on 127.0.0.1 and started by the test
// itself: nginx (Range, ETag, HEAD, TLS), tinyproxy (proxy rules), and an
// openssl-made CA with server certificates. The Windows test program runs under
// wine and starts these Linux programs by their Unix paths.
#include "tests/download/loopback_socket.h"  // first: winsock2.h goes before windows.h

#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

#ifdef _WIN32
#include "base/text.h"
#include "platform/windows_command_line.h"
#else
extern char** environ;
#endif

namespace zr::testing {

// A port that was free a moment ago: another server may take it before the
// caller's does, so a server given it checks that it bound it (see Nginx).
inline uint16_t free_port() {
  Socket fd = bind_loopback(0, 0);
  uint16_t port = local_port(fd);
  close_socket(fd);
  return port;
}

// A loopback port that refuses every connection for as long as the object
// lives: bound (without SO_REUSEADDR, so no server can share it) and never
// listening, so no other server can take it meanwhile.
class DeadPort {
 public:
  DeadPort() : fd_(tcp_socket()) {
    sockaddr_in addr = loopback(0);
    if (fd_ == kNoSocket || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot bind a loopback port");
  }
  ~DeadPort() { close_socket(fd_); }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  uint16_t port() const { return local_port(fd_); }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }

 private:
  Socket fd_;
};

// Waits (bounded, about 10 s) until something accepts connections on the port.
inline bool wait_for_port(uint16_t port) {
  for (int i = 0; i < 400; ++i) {
    Socket fd = tcp_socket();
    bool up = connect_loopback(fd, port);
    close_socket(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

#ifndef _WIN32
// A path as the tools read it.
inline std::string tool_path(const std::filesystem::path& path) { return path.string(); }

inline bool running_as_root() { return ::geteuid() == 0; }

// A child process started by argv and ended (SIGTERM, then waited for) with the object.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  // True once the program has ended (it is then reaped).
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

 private:
  pid_t pid_ = -1;
};

inline int run_tool(const std::vector<std::string>& argv, std::string* output) {
  return run_program(argv, output);
}

#else
// Wine starts a Linux program given by its Unix path, but hands back no process
// handle; so a shell around the program writes its pid and, once it ends, its
// exit status into a folder of its own, and the test waits on those files.

inline std::string tool_path(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  static const auto kUnixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!kUnixName) throw std::runtime_error("the Linux test tools need wine");
  char* name = kUnixName(std::filesystem::absolute(path).wstring().c_str());
  if (!name) throw std::runtime_error("no Unix path for " + path.string());
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Runs /bin/sh -c <script> with the arguments, detached from this program's streams.
inline void start_shell(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{
      "Z:\\bin\\sh", "-c", "exec </dev/null >/dev/null 2>&1; PATH=/usr/sbin:/usr/bin:/sbin:/bin; " + script,
      "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring line = base::path_from_utf8(platform::windows_command_line(argv)).wstring();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    throw std::runtime_error("cannot start /bin/sh");
  }
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
}

// A fresh folder for one shell's files.
inline std::filesystem::path tool_folder() {
  static std::atomic<int> next{0};
  auto dir = process_root() / "tools" / std::to_string(next++);
  std::filesystem::create_directories(dir);
  return dir;
}

// Waits (bounded) for a file the shell writes last.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!std::filesystem::exists(path, ec)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline int run_tool(const std::vector<std::string>& argv, std::string* output) {
  auto dir = tool_folder();
  std::vector<std::string> args{tool_path(dir)};
  args.insert(args.end(), argv.begin(), argv.end());
  start_shell(
      "d=$1; shift; \"$@\" >\"$d/out\" 2>&1; echo $? >\"$d/status.new\"; mv \"$d/status.new\" \"$d/status\"",
      args);
  if (!wait_for_file(dir / "status", std::chrono::seconds(120))) return -1;
  if (output) *output = read_file(dir / "out");
  return std::stoi(read_file(dir / "status"));
}

inline bool running_as_root() {
  std::string id;
  static const bool kRoot = run_tool({"id", "-u"}, &id) == 0 && id == "0\n";
  return kRoot;
}

// A Linux program kept running until the object goes away (SIGTERM, then the
// shell's record of its end is waited for). It is bounded by timeout(1), so it
// never outlives a test program that crashed by more than a few minutes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const std::filesystem::path& output)
      : dir_(tool_folder()) {
    std::vector<std::string> args{tool_path(dir_), tool_path(output)};
    args.insert(args.end(), argv.begin(), argv.end());
    start_shell(
        "d=$1; o=$2; shift 2; timeout 300 \"$@\" >>\"$o\" 2>&1 & echo $! >\"$d/pid.new\"; "
        "mv \"$d/pid.new\" \"$d/pid\"; wait $!; echo $? >\"$d/status.new\"; mv \"$d/status.new\" "
        "\"$d/status\"",
        args);
  }
  ~Child() {
    if (!wait_for_file(dir_ / "pid", std::chrono::seconds(10))) return;
    std::string pid = read_file(dir_ / "pid");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
    start_shell("kill -TERM \"$1\"", {pid});
    wait_for_file(dir_ / "status", std::chrono::seconds(20));
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // True once the program has ended (the shell has written its status).
  bool exited() const {
    std::error_code ec;
    return std::filesystem::exists(dir_ / "status", ec);
  }

 private:
  std::filesystem::path dir_;
};
#endif

// Whether a server given a port holds it: it said so (`bound`), it ended
// first, or neither within a limit only a broken server reaches.
enum class Launch { bound, ended, hung };
template <class Bound>
Launch wait_bound(Child& child, Bound bound) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    if (bound()) return Launch::bound;
    if (child.exited()) return bound() ? Launch::bound : Launch::ended;
    if (std::chrono::steady_clock::now() > end) return Launch::hung;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline bool file_has(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && read_file(path).find(text) != std::string::npos;
}

// The servers below are given a port that was free a moment before: when
// another server took it meanwhile, they stop saying so and get another.
constexpr int kPortTries = 20;

// nginx serving <dir>/www on a free loopback port, plain or TLS.
class Nginx {
 public:
  struct Options {
    std::string server_extra;  // directives inside the server block
    std::string http_extra;    // directives inside the http block
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  explicit Nginx(const std::filesystem::path& dir, const Options& options = {}) : dir_(dir) {
    std::filesystem::create_directories(dir / "www");
    std::filesystem::create_directories(dir / "tmp");
    bool tls = !options.cert.empty();
    scheme_ = tls ? "https" : "http";
    for (int attempt = 1;; ++attempt) {
      port_ = free_port();
      write_file(dir / "nginx.conf", config(options));
      std::error_code ec;
      std::filesystem::remove(dir / "nginx.pid", ec);
      std::filesystem::remove(dir / "error.log", ec);
      child_ = std::make_unique<Child>(
          std::vector<std::string>{"nginx", "-p", tool_path(dir), "-c", tool_path(dir) + "/nginx.conf"},
          dir / "nginx.out");
      // nginx writes its pid file once its socket is bound.
      Launch launch = wait_bound(*child_, [&] { return std::filesystem::exists(dir / "nginx.pid", ec); });
      if (launch == Launch::bound && wait_for_port(port_)) return;
      child_.reset();
      std::string log = std::filesystem::exists(dir / "error.log", ec) ? read_file(dir / "error.log") : "";
      if (launch == Launch::ended && log.find("Address already in use") != std::string::npos &&
          attempt < kPortTries)
        continue;
      throw std::runtime_error("nginx did not start: " + log);
    }
  }
  std::filesystem::path www() const { return dir_ / "www"; }
  uint16_t port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::string config(const Options& options) const {
    std::string d = tool_path(dir_);
    bool tls = !options.cert.empty();
    std::string conf;
    if (running_as_root()) conf += "user root;\n";
    conf += "worker_processes 1;\nmaster_process off;\ndaemon off;\nerror_log " + d + "/error.log;\npid " +
            d +
            "/nginx.pid;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
            "  client_body_temp_path " +
            d + "/tmp/body;\n  proxy_temp_path " + d +
            "/tmp/proxy;\n"
            "  fastcgi_temp_path " +
            d + "/tmp/fcgi;\n  uwsgi_temp_path " + d +
            "/tmp/uwsgi;\n"
            "  scgi_temp_path " +
            d +
            "/tmp/scgi;\n"
            "  types { application/zip zip; text/plain txt; text/html html; }\n"
            "  default_type application/octet-stream;\n  sendfile on;\n" +
            options.http_extra + "  server {\n    listen 127.0.0.1:" + std::to_string(port_) +
            (tls ? " ssl" : "") + ";\n    root " + d + "/www;\n";
    if (tls) {
      conf += "    ssl_certificate " + tool_path(options.cert) + ";\n    ssl_certificate_key " +
              tool_path(options.key) + ";\n";
    }
    conf += options.server_extra + "  }\n}\n";
    return conf;
  }

  std::filesystem::path dir_;
  uint16_t port_ = 0;
  std::string scheme_;
  std::unique_ptr<Child> child_;
};

// tinyproxy on a free loopback port; its log records every request it relays.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    for (int attempt = 1;; ++attempt) {
      port_ = free_port();
      std::string conf = "Port " + std::to_string(port_) +
                         "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                         "LogFile \"" +
                         tool_path(dir / "tinyproxy.log") + "\"\nLogLevel Info\nMaxClients 20\n";
      if (running_as_root()) conf += "User root\nGroup root\n";
      write_file(dir / "tinyproxy.conf", conf);
      std::error_code ec;
      std::filesystem::remove(dir / "tinyproxy.log", ec);
      std::filesystem::remove(dir / "tinyproxy.out", ec);
      child_ = std::make_unique<Child>(
          std::vector<std::string>{"tinyproxy", "-d", "-c", tool_path(dir / "tinyproxy.conf")},
          dir / "tinyproxy.out");
      // tinyproxy logs this once its socket is bound and it serves.
      Launch launch =
          wait_bound(*child_, [&] { return file_has(dir / "tinyproxy.log", "Accepting connections"); });
      if (launch == Launch::bound && wait_for_port(port_)) return;
      child_.reset();
      if (launch == Launch::ended && file_has(dir / "tinyproxy.out", "Could not create listening sockets") &&
          attempt < kPortTries)
        continue;
      throw std::runtime_error("tinyproxy did not start");
    }
  }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every line the proxy logged so far.
  std::string log() const {
    std::error_code ec;
    if (!std::filesystem::exists(dir_ / "tinyproxy.log", ec)) return "";
    return read_file(dir_ / "tinyproxy.log");
  }

 private:
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  std::unique_ptr<Child> child_;
};

// A private CA and server certificates signed by it (openssl command line).
class TestCa {
 public:
  explicit TestCa(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Zr Test CA",
         "-keyout", path("ca.key"), "-out", path("ca.pem")});
  }
  std::filesystem::path ca() const { return dir_ / "ca.pem"; }
  // Issues <name>.pem / <name>.key for the given subjectAltName ("IP:127.0.0.1").
  std::pair<std::filesystem::path, std::filesystem::path> issue(const std::string& name,
                                                                const std::string& san) {
    write_file(dir_ / (name + ".ext"), "subjectAltName=" + san + "\n");
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
         path(name + ".key"), "-out", path(name + ".csr")});
    run({"openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey",
         path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", path(name + ".ext"), "-out",
         path(name + ".pem")});
    return {dir_ / (name + ".pem"), dir_ / (name + ".key")};
  }

 private:
  std::string path(const std::string& name) const { return tool_path(dir_ / name); }
  static void run(const std::vector<std::string>& argv) {
    std::string out;
    if (run_tool(argv, &out) != 0) throw std::runtime_error("openssl failed: " + out);
  }
  std::filesystem::path dir_;
};

}  // namespace zr::testing
