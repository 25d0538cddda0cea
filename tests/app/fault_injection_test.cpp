// Cuts an install, update, uninstall and mode switch at every point where it
// changes the disk (a real child process killed there: SIGKILL, or
// TerminateProcess on Windows), runs the same operation again, and checks that
// every file the player had is still in the game folder or a folder the program
// made for it, and that the second run succeeds. The operations use the
// program's real step services with a local archive made by zip.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/run_install.h"
#include "app/services.h"
#include "base/text.h"
#include "installer/engine/mode_switch.h"
#include "installer/engine/run_job.h"
#include "installer/launchers/servers_dat.h"
#include "platform/fault_point.h"
#include "platform/path_arg.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"
#ifdef _WIN32
#include "platform/process.h"
#include "tests/support/stand_in_programs.h"
#include "tests/zip/fixture_writer.h"
#endif

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::run_program;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// ---- the child's side: count the points, die at the chosen one ----

long g_kill_at = 0;
long g_points = 0;

#ifdef _WIN32
// The exit code of a child ended at its point.
constexpr UINT kCutExitCode = 137;
#endif

void count_point(const char*) {
  if (++g_points != g_kill_at) return;
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), kCutExitCode);
#else
  ::raise(SIGKILL);
#endif
}

// Each step's start is a point too: the step boundaries. (Points between two
// changes on disk come from the file operations themselves.)
class PointHost : public zr::testing::FakeHost {
 public:
  void emit(std::string_view, std::string payload) override {
    if (payload.find("\"kind\":\"step\"") != std::string::npos) platform::fault_point("step begins");
  }
};

// ---- what the player has, by content ----

struct Inventory {
  std::multiset<std::string> files;                     // contents of regular files
  std::set<std::pair<std::string, std::string>> links;  // name and target of each link
};

void collect(const fs::path& root, Inventory& out, const std::set<std::string>& skip_names) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (skip_names.count(name)) {
      it.disable_recursion_pending();
      continue;
    }
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      out.links.insert({name, fs::read_symlink(it->path()).string()});
      // A backups folder on another volume is still a folder the program made.
      if (name == ".ziduravadurer-backups") collect(fs::canonical(it->path()), out, {});
    } else if (fs::is_regular_file(status)) {
      out.files.insert(read_file(it->path()));
    }
  }
}

Inventory inventory(const fs::path& game) {
  Inventory inv;
  collect(game, inv, {});
  return inv;
}

// The player's own files before an operation (the program's logs, lock,
// journals and mode marker aside).
Inventory player_files(const fs::path& game) {
  Inventory inv;
  collect(game, inv,
          {"ziduravadurer_logs", "ziduravadurer_progress.json", "ziduravadurer_install.lock",
           "veldrastanvanilla.txt", "install-in-progress.json", "switch.json"});
  return inv;
}

// Every file content and link of `before` found somewhere in `after`; the missing ones listed.
std::vector<std::string> missing(const Inventory& before, const Inventory& after) {
  std::vector<std::string> lost;
  for (const auto& content : before.files) {
    if (!after.files.count(content)) lost.push_back("file: " + content.substr(0, 60));
  }
  for (const auto& link : before.links) {
    if (!after.links.count(link)) lost.push_back("link: " + link.first + " -> " + link.second);
  }
  return lost;
}

void copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// ---- the operations ----

struct Operation {
  std::string name;
  std::function<std::string(const fs::path& game)> run;  // "" on success, else the failure
  std::string code;  // names it to a child on Windows: install, uninstall, switch:<word>
};

// The request of an install or uninstall of the pack in <scratch>/pack.zip.
records::InstallRequest job_request(records::InstallAction action, const fs::path& scratch) {
  records::InstallRequest r;
  r.action = action;
  r.settings.minecraft_dir = platform::path_arg(scratch / "game");
  r.settings.local_archive_path = platform::path_arg(scratch / "pack.zip");
  r.settings.archive_password = "unused";
  r.settings.install_forge = false;
  r.settings.launcher_kind = records::LauncherKind::prism;
  r.settings.launcher_selection_confirmed = true;
  // No version file answers (a closed port): the installs run without an online version.
  r.settings.remote_version_url = "http://127.0.0.1:1/version.txt";
  r.force_reinstall = true;
  return r;
}

Operation job(records::InstallAction action, const fs::path& scratch) {
  const std::string name = action == records::InstallAction::install ? "install" : "uninstall";
  return {name,
          [action, scratch](const fs::path&) {
            PointHost host;
            static const run::StepServices kServices = real_step_services();
            auto result =
                engine::run_install_job(host, job_request(action, scratch), host::CancelToken{}, kServices);
            return result.success ? std::string() : result.message;
          },
          name};
}

Operation switch_operation(const std::string& word) {
  return {"switch to " + word,
          [word](const fs::path& game) {
            auto switched = engine::perform_mode_switch(platform::path_arg(game), word);
            return switched.ok() ? std::string() : switched.error();
          },
          "switch:" + word};
}

#ifdef _WIN32
// The child's side on Windows: this program again, in the role
// "cut-operation <code> <scratch> <point>", which runs the operation `code`
// names on <scratch>/game and ends at point <point> (0: never). A role runs
// before the test program makes its own folders: the child keeps this
// process's, as a fork would.
int cut_operation(const zr::testing::RoleCall& call) {
  if (call.arguments.size() != 3) return 2;
  const std::string& code = call.arguments[0];
  const fs::path scratch = base::path_from_utf8(call.arguments[1]);
  const Operation op = code == "install"     ? job(records::InstallAction::install, scratch)
                       : code == "uninstall" ? job(records::InstallAction::uninstall, scratch)
                                             : switch_operation(code.substr(code.find(':') + 1));
  g_kill_at = std::atol(call.arguments[2].c_str());
  g_points = 0;
  platform::set_fault_hook(count_point);
  const std::string failure = op.run(scratch / "game");
  std::ofstream(scratch / "points") << g_points << "\n" << failure;
  return failure.empty() ? 0 : 3;
}
[[maybe_unused]] const bool kCutOperationRole = zr::testing::add_role({"cut-operation", cut_operation});
#endif

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack: folders, options, a NeoForge-free tree (the launcher step is off).
#ifdef _WIN32
    // No zip program under wine: the same tree written by the test's own zip writer.
    write_file(scratch_ / "pack.zip", zr::testing::write_fixture_zip({{"mods/pack-a.jar", "pack jar a"},
                                                                      {"mods/pack-b.jar", "pack jar b"},
                                                                      {"config/pack.toml", "pack config"},
                                                                      {"kubejs/scripts/s.js", "pack script"},
                                                                      { "options.txt",
                                                                        "pack options" }}));
#else
    write_file(scratch_ / "pack/mods/pack-a.jar", "pack jar a");
    write_file(scratch_ / "pack/mods/pack-b.jar", "pack jar b");
    write_file(scratch_ / "pack/config/pack.toml", "pack config");
    write_file(scratch_ / "pack/kubejs/scripts/s.js", "pack script");
    write_file(scratch_ / "pack/options.txt", "pack options");
    ASSERT_EQ(run_program({"sh", "-c", "cd \"$0\" && zip -q -r \"$1\" .", (scratch_ / "pack").string(),
                           (scratch_ / "pack.zip").string()}),
              0);
#endif
    // The player's game folder: their own mods, settings, worlds, and links.
    write_file(game_ / "mods/player-mod.jar", "player mod");
    write_file(game_ / "config/player.cfg", "player config");
    write_file(game_ / "config/deep/nested.cfg", "player nested config");
    write_file(game_ / "resourcepacks/faithful.zip", "player resource pack");
    write_file(game_ / "options.txt", "player options");
    // A real server list (the install adds its entry to it).
    fs::create_directories(scratch_ / "lists");
    ASSERT_TRUE(launchers::update_servers_dat(scratch_ / "lists").ok());
    fs::copy_file(scratch_ / "lists/servers.dat", game_ / "servers.dat");
    write_file(game_ / "saves/World/level.dat", "player world");
    write_file(game_ / "screenshots/shot.png", "player screenshot");
#ifndef _WIN32
    // Links need a privilege on Windows that players' folders rarely hold.
    write_file(scratch_ / "shared/shared.cfg", "shared outside the game folder");
    fs::create_symlink(scratch_ / "shared/shared.cfg", game_ / "config/linked.cfg");
    fs::create_directory_symlink(scratch_ / "shared", game_ / "config/shared-dir");
#endif
  }

  Operation run_job(records::InstallAction action) const { return job(action, scratch_.path()); }

  // Runs `op` in a child killed at point `kill_at` (0: never); the child's
  // point count when it ran to its end, or none when it was killed.
  std::optional<long> run_child(const Operation& op, long kill_at) {
    const fs::path count_file = scratch_ / "points";
    fs::remove(count_file);
    std::fflush(nullptr);
#ifdef _WIN32
    auto start = zr::testing::role_start(
        "cut-operation", {op.code, base::path_text(scratch_.path()), std::to_string(kill_at)});
    platform::ProcessOptions options;
    options.capture_output = true;
    options.environment.push_back(start.variable);
    auto child = platform::ChildProcess::start(start.argv, options);
    if (!child.ok()) {
      ADD_FAILURE() << "cannot start the child: " << child.error();
      return std::nullopt;
    }
    auto status = child->wait();
    if (!status.ok()) {
      ADD_FAILURE() << "cannot wait for the child: " << status.error();
      return std::nullopt;
    }
    if (status->code == static_cast<int>(kCutExitCode) && !fs::exists(count_file)) return std::nullopt;
    std::ifstream in(count_file);
    long points = 0;
    in >> points;
    EXPECT_EQ(status->code, 0) << op.name << " failed in the child: " << read_file(count_file) << "\n"
                               << child->output();
    return points;
#else
    const pid_t pid = ::fork();
    if (pid == 0) {
      g_kill_at = kill_at;
      g_points = 0;
      platform::set_fault_hook(count_point);
      const std::string failure = op.run(game_);
      std::ofstream(count_file) << g_points << "\n" << failure;
      ::_exit(failure.empty() ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return std::nullopt;
    }
    std::ifstream in(count_file);
    long points = 0;
    in >> points;
    EXPECT_EQ(WEXITSTATUS(status), 0) << op.name << " failed in the child: " << read_file(count_file);
    return points;
#endif
  }

  struct Figures {
    long rounds = 0;
    long survived = 0;
  };

  // Sets the game folder up with `prepare`, keeps it as the template of every
  // round, and cuts `op` at each of its points in turn.
  Figures cut_everywhere(const Operation& op, const std::function<void(const fs::path&)>& check_after = {}) {
    copy_tree(game_, template_);
    const Inventory before = player_files(game_);
    auto total = run_child(op, 0);
    EXPECT_TRUE(total && *total > 0);
    if (!total) return {};
    Figures figures;
    for (long point = 1; point <= *total; ++point) {
      copy_tree(template_, game_);
      SCOPED_TRACE(op.name + ", cut at point " + std::to_string(point) + " of " + std::to_string(*total));
      const auto cut = run_child(op, point);
      if (cut) continue;  // the run took another path and ended before that point
      // Every third round the run after the cut is cut again, early on.
      if (point % 3 == 0) run_child(op, 1 + point % 7);
      const std::string again = op.run(game_);
      const auto lost = missing(before, inventory(game_));
      bool ok = again.empty() && lost.empty();
      EXPECT_EQ(again, "");
      EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
      if (check_after) {
        const bool failed_before = HasFailure();
        check_after(game_);
        ok = ok && (failed_before || !HasFailure());
      }
      ++figures.rounds;
      if (ok) ++figures.survived;
    }
    std::printf(
        "[ figures ] %s: %ld of %ld cut rounds kept every player file and succeeded on the next run\n",
        op.name.c_str(), figures.survived, figures.rounds);
    return figures;
  }

  void install_now() { ASSERT_EQ(run_job(records::InstallAction::install).run(game_), ""); }

  // The pack's files are in place, and the vanilla snapshot holds the player's.
  void expect_installed(const fs::path& game) {
    EXPECT_EQ(read_file(game / "mods/pack-a.jar"), "pack jar a");
    EXPECT_FALSE(fs::exists(game / "mods/player-mod.jar"));
    EXPECT_EQ(read_file(game / "options.txt"), "pack options");
    const auto vanilla = game / ".ziduravadurer-backups/vanilla-latest";
    EXPECT_EQ(read_file(vanilla / "options.txt"), "player options");
    EXPECT_EQ(read_file(vanilla / "mods/player-mod.jar"), "player mod");
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(vanilla / "config/linked.cfg"));
#endif
  }

  ScratchDir scratch_;
  fs::path game_ = scratch_ / "game";
  fs::path template_ = scratch_ / "template";
};

TEST_F(FaultInjection, FirstInstall) {
  auto f = cut_everywhere(run_job(records::InstallAction::install),
                          [this](const fs::path& g) { expect_installed(g); });
  EXPECT_GT(f.rounds, 20);
  EXPECT_EQ(f.survived, f.rounds);
}

// A first install cut anywhere, then the two switches the Welcome page offers:
// the switch to the modpack puts the pack in place or is refused, never
// restores the player's own files as the pack; the next install succeeds.
TEST_F(FaultInjection, FirstInstallCutThenBothSwitches) {
  const Operation install = run_job(records::InstallAction::install);
  copy_tree(game_, template_);
  const Inventory before = player_files(game_);
  auto total = run_child(install, 0);
  ASSERT_TRUE(total && *total > 0);
  long rounds = 0;
  long refused = 0;
  for (long point = 1; point <= *total; ++point) {
    copy_tree(template_, game_);
    SCOPED_TRACE("first install cut at point " + std::to_string(point) + " of " + std::to_string(*total));
    if (run_child(install, point)) continue;
    ++rounds;
    const std::string to_vanilla = switch_operation("vanilla").run(game_);
    if (!to_vanilla.empty()) {
      EXPECT_EQ(to_vanilla, "No Vanilla snapshot found yet. Run Setup once first.");
    }
    const std::string to_modded = switch_operation("ziduravadurer").run(game_);
    if (to_modded.empty()) {
      EXPECT_EQ(read_file(game_ / "mods/pack-a.jar"), "pack jar a");
      EXPECT_EQ(read_file(game_ / "options.txt"), "pack options");
      EXPECT_FALSE(fs::exists(game_ / "mods/player-mod.jar"));
    } else {
      EXPECT_EQ(to_modded, "No Veldrastan snapshot found yet. Complete Setup once first.");
      ++refused;
    }
    EXPECT_TRUE(missing(before, inventory(game_)).empty());
    EXPECT_EQ(install.run(game_), "");
    expect_installed(game_);
    EXPECT_TRUE(missing(before, inventory(game_)).empty());
  }
  std::printf("[ figures ] first install cut, then both switches: %ld rounds, %ld refused the modpack\n",
              rounds, refused);
  EXPECT_GT(rounds, 20);
  EXPECT_GT(refused, 0);
}

TEST_F(FaultInjection, UpdateOverAnInstall) {
  install_now();
  auto f = cut_everywhere(run_job(records::InstallAction::install),
                          [this](const fs::path& g) { expect_installed(g); });
  EXPECT_EQ(f.survived, f.rounds);
}

TEST_F(FaultInjection, Uninstall) {
  install_now();
  auto f = cut_everywhere(run_job(records::InstallAction::uninstall), [](const fs::path& g) {
    EXPECT_FALSE(fs::exists(g / "mods"));
    EXPECT_EQ(read_file(g / ".ziduravadurer-backups/vanilla-latest/options.txt"), "player options");
  });
  EXPECT_EQ(f.survived, f.rounds);
}

void expect_vanilla_mode(const fs::path& g) {
  EXPECT_EQ(read_file(g / "veldrastanvanilla.txt"), "1\n");
  EXPECT_EQ(read_file(g / "options.txt"), "player options");
  EXPECT_EQ(read_file(g / "mods/player-mod.jar"), "player mod");
  EXPECT_EQ(read_file(g / ".ziduravadurer-backups/ziduravadurer-latest/options.txt"), "pack options");
}

TEST_F(FaultInjection, SwitchToVanillaAndBack) {
  install_now();
  auto to_vanilla = cut_everywhere(switch_operation("vanilla"), expect_vanilla_mode);
  EXPECT_GT(to_vanilla.rounds, 10);
  EXPECT_EQ(to_vanilla.survived, to_vanilla.rounds);
  ASSERT_EQ(switch_operation("vanilla").run(game_), "");
  auto back = cut_everywhere(switch_operation("ziduravadurer"), [this](const fs::path& g) {
    EXPECT_EQ(read_file(g / "veldrastanvanilla.txt"), "0\n");
    expect_installed(g);
  });
  EXPECT_EQ(back.survived, back.rounds);
}

#ifndef _WIN32
// The backups folder on another file system: every entry of a switch crosses
// it by copy and delete.
TEST_F(FaultInjection, SwitchWithTheBackupsOnAnotherVolume) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  install_now();
  const fs::path other = fs::path("/dev/shm") / ("zr-fault-" + std::to_string(::getpid()));
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } remove_later{other};
  const auto backups = game_ / ".ziduravadurer-backups";
  fs::create_directories(other);
  fs::copy(backups, other / "backups", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(backups);
  fs::create_directory_symlink(other / "backups", backups);
  // Each round starts from a copy of the game folder whose link points here:
  // the template keeps a copy of the other volume's state too.
  const auto saved = scratch_ / "other-template";
  fs::copy(other / "backups", saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const Operation op = switch_operation("vanilla");
  copy_tree(game_, template_);
  const Inventory before = player_files(game_);
  auto total = run_child(op, 0);
  ASSERT_TRUE(total);
  long rounds = 0;
  long survived = 0;
  for (long point = 1; point <= *total; ++point) {
    copy_tree(template_, game_);
    copy_tree(saved, other / "backups");
    SCOPED_TRACE("cut at point " + std::to_string(point));
    if (run_child(op, point)) continue;
    const std::string again = op.run(game_);
    const auto lost = missing(before, inventory(game_));
    EXPECT_EQ(again, "");
    EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
    ++rounds;
    if (again.empty() && lost.empty()) ++survived;
  }
  std::printf("[ figures ] switch across volumes: %ld of %ld cut rounds kept every player file\n", survived,
              rounds);
  EXPECT_GT(rounds, 5);
  EXPECT_EQ(survived, rounds);
}
#endif

}  // namespace
}  // namespace zr::app
