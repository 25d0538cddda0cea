#pragma once
// The loopback shell driven as a player's window would drive it: started as a
// child process (it inherits this process's environment), commands posted to
// /rpc, progress events read from /events.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace zr::testing {

using nlohmann::json;

// The shell as a child process; its first output line names port and token.
class Shell {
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
    const std::string prefix = "listening http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return;
    port_ = std::stoi(line.substr(prefix.size()));
    token_ = line.substr(line.find("token=") + 6);
  }
  ~Shell() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(out_fd_);
  }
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

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string token_;
};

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
