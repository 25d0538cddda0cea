#pragma once
// The loopback shell driven as a player's window would drive it: started as a
// child process (it inherits this process's environment), commands posted to
// /rpc, progress events read from /events.
#include <httplib.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#ifdef _WIN32
#include "base/text.h"
#include "platform/process.h"
#else
extern char** environ;
#endif

namespace zr::testing {

using nlohmann::json;

// What both forms of the shell share: the address and token from its first
// output line, and calls to its /rpc endpoint.
class ShellConnection {
 public:
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  json rpc(const std::string& cmd, const json& args) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    auto res = c.Post("/rpc", {{"X-Token", token_}}, json{{"id", 1}, {"cmd", cmd}, {"args", args}}.dump(),
                      "application/json");
    if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
    return json::parse(res->body);
  }

 protected:
  void take_listening_line(const std::string& line) {
    const std::string prefix = "listening http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return;
    port_ = std::stoi(line.substr(prefix.size()));
    token_ = line.substr(line.find("token=") + 6);
  }

 private:
  int port_ = 0;
  std::string token_;
};

#ifdef _WIN32
inline std::filesystem::path shell_binary() {
  return build_dir() / "shell/http/ziduravadurer-http-shell.exe";
}

// The shell through the platform's ChildProcess (this process's environment,
// no window). A thread keeps its output drained, so a full pipe never stops
// it; standard output and error arrive together.
class WindowsShellProcess {
 public:
  // This process's PATH without the folders that hold powershell.exe. The
  // launcher list asks powershell for the Start menu's apps; under wine a
  // powershell whose shell closed before it answered can live on and keep the
  // test's output open, so ctest waits for it until the time limit.
  static std::string path_without_powershell() {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"PATH", buffer, 32768);
    const std::wstring path = n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
    std::wstring kept;
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t end = path.find(L';', start);
      if (end == std::wstring::npos) end = path.size();
      const std::wstring entry = path.substr(start, end - start);
      std::error_code ec;
      if (!entry.empty() && !std::filesystem::exists(std::filesystem::path(entry) / L"powershell.exe", ec)) {
        if (!kept.empty()) kept += L';';
        kept += entry;
      }
      start = end + 1;
    }
    return base::path_text(std::filesystem::path(kept));
  }

  explicit WindowsShellProcess(const std::vector<std::string>& args) {
    std::vector<std::string> argv{base::path_text(shell_binary())};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.capture_output = true;
    options.environment.emplace_back("PATH", path_without_powershell());
    auto started = platform::ChildProcess::start(argv, options);
    if (!started.ok()) throw std::runtime_error("cannot start the shell: " + started.error());
    child_.emplace(std::move(started).value());
    pid_ = static_cast<DWORD>(child_->pid());
    drainer_ = std::thread([this] {
      for (bool ended = false; !ended;) {
        {
          std::lock_guard lock(mutex_);
          auto polled = child_->poll();
          output_ = child_->output();
          if (!polled.ok() || polled.value()) {
            ended = true;
            code_ = polled.ok() ? polled.value()->code : -1;
          }
          ended_ = ended;
        }
        changed_.notify_all();
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~WindowsShellProcess() {
    {
      std::lock_guard lock(mutex_);
      if (!ended_) (void)child_->kill();
    }
    drainer_.join();
  }
  WindowsShellProcess(const WindowsShellProcess&) = delete;
  WindowsShellProcess& operator=(const WindowsShellProcess&) = delete;

  // The shell's "listening" line (empty when it ended without one).
  std::string listening_line() {
    static const std::string kPrefix = "listening http://127.0.0.1:";
    std::unique_lock lock(mutex_);
    std::string line;
    changed_.wait(lock, [&] {
      for (std::size_t start = 0; start < output_.size();) {
        const auto end = output_.find('\n', start);
        if (end == std::string::npos) break;
        if (output_.compare(start, kPrefix.size(), kPrefix) == 0) {
          line = output_.substr(start, end - start);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return true;
        }
        start = end + 1;
      }
      return ended_;
    });
    return line;
  }

  // Ends the shell as Windows would (Ctrl+C on its console) and answers its exit code.
  int close_console() {
    // The shell has a console of its own: this process joins it for the event
    // and takes the event itself with a handler that does nothing. (Ignoring
    // it outright would be inherited by the shells started later.)
    static const bool kHandled = SetConsoleCtrlHandler(ignore_console_event, TRUE);
    (void)kHandled;
    FreeConsole();
    if (AttachConsole(pid_)) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      FreeConsole();
    }
    std::unique_lock lock(mutex_);
    // A shell that ignored the event is ended, and the close counts as failed.
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; })) {
      (void)child_->kill();
      changed_.wait(lock, [&] { return ended_; });
      return -1;
    }
    return code_;
  }

  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }

 private:
  static BOOL WINAPI ignore_console_event(DWORD) { return TRUE; }

  std::optional<platform::ChildProcess> child_;
  DWORD pid_ = 0;
  std::thread drainer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool ended_ = false;
  int code_ = -1;
};

// The shell as a child process; its first output line names port and token.
class Shell : public ShellConnection {
 public:
  Shell() : process_({}) { take_listening_line(process_.listening_line()); }

 private:
  WindowsShellProcess process_;
};
#else
// The shell as a child process; its first output line names port and token.
class Shell : public ShellConnection {
 public:
  Shell() {
    std::string binary = (zr::testing::build_dir() / "shell/http/ziduravadurer-http-shell").string();
    std::vector<char*> argv{binary.data(), nullptr};
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_fd_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
    std::string line;
    char c;
    while (read(out_fd_, &c, 1) == 1 && c != '\n') line += c;
    take_listening_line(line);
  }
  ~Shell() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(out_fd_);
  }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
};
#endif

// Collects the progress payloads from the event stream until the "done" event.
class EventListener {
 public:
  explicit EventListener(const Shell& shell) {
    thread_ = std::thread([this, &shell] {
      httplib::Client c("127.0.0.1", shell.port());
      c.Get(("/events?token=" + shell.token()).c_str(), [this](const char* data, std::size_t len) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, len);
        connected_ = connected_ || buffer_.find(": connected") != std::string::npos;
        parse_locked();
        changed_.notify_all();
        return !done_;
      });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return connected_; });
  }
  ~EventListener() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<json> wait_for_done() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return done_; });
    }
    thread_.join();
    return payloads_;
  }

 private:
  void parse_locked() {
    for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos; buffer_.erase(0, end + 2)) {
      const auto start = buffer_.find("data: ");
      if (start == std::string::npos || start > end) continue;
      auto event = json::parse(buffer_.substr(start + 6, buffer_.find('\n', start) - start - 6));
      if (event["event"] != "installer://progress") continue;
      payloads_.push_back(event["payload"]);
      done_ = done_ || event["payload"]["kind"] == "done";
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffer_;
  bool connected_ = false;
  bool done_ = false;
  std::vector<json> payloads_;
};

}  // namespace zr::testing
