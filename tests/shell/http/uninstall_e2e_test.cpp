// A whole uninstall through the real loopback shell: the command, its events
// on the event stream, the backups it leaves and its answer.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zr::testing::read_file;
using zr::testing::write_file;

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

TEST(HttpShellUninstall, RunsEndToEnd) {
  zr::testing::ScratchDir dir;
  const fs::path game = dir / "game";
  write_file(game / "mods/pack.jar", std::string(2048, 'p'));
  write_file(game / "kubejs/startup.js", "x");
  write_file(game / "options.txt", "fov:90");
  write_file(game / "veldrastanversion.qzv", "1.4.2");
  write_file(game / "saves/world/level.dat", "world");

  Shell shell;
  ASSERT_GT(shell.port(), 0);
  json settings = shell.rpc("load_settings", json::object())["value"];
  settings["minecraftDir"] = game.string();
  EventListener listener(shell);
  json answer = shell.rpc("run_install", {{"request", {{"action", "uninstall"}, {"settings", settings}}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["value"],
            (json{{"success", true}, {"message", "Uninstall complete."}, {"requiresConfirmation", false},
                  {"cancelled", false}}));

  const auto events = listener.wait_for_done();
  std::vector<std::string> steps;
  bool confirmed_logged = false;
  for (const auto& e : events) {
    if (e["kind"] == "step") steps.push_back(e["statusMessage"]);
    confirmed_logged = confirmed_logged || e["statusMessage"] == "Uninstall confirmed by user request.";
    EXPECT_EQ(e["action"], "uninstall");
    EXPECT_EQ(e["totalSteps"], 5);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Confirm Uninstall", "Backup Folders", "Remove Folders",
                                             "Remove Version Files", "Cleanup"}));
  EXPECT_TRUE(confirmed_logged);
  EXPECT_EQ(events.back()["statusMessage"], "Uninstall complete.");
  EXPECT_EQ(events.back()["phase"], "done");
  EXPECT_EQ(events.back()["overallProgress"], 100);

  EXPECT_FALSE(fs::exists(game / "mods"));
  EXPECT_FALSE(fs::exists(game / "options.txt"));
  EXPECT_FALSE(fs::exists(game / "veldrastanversion.qzv"));
  EXPECT_EQ(read_file(game / "saves/world/level.dat"), "world");
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(game)) {
    const auto name = entry.path().filename().string();
    if (name.rfind("mods_backup_", 0) == 0) {
      ++backups;
      EXPECT_EQ(read_file(entry.path() / "pack.jar"), std::string(2048, 'p'));
    }
    if (name.rfind("kubejs_backup_", 0) == 0) ++backups;
  }
  EXPECT_EQ(backups, 2);
  EXPECT_FALSE(fs::exists(game / "ziduravadurer_install.lock"));
  EXPECT_FALSE(fs::exists(game / "ziduravadurer_progress.json"));
  EXPECT_TRUE(fs::is_directory(game / "ziduravadurer_logs"));
}

}  // namespace
