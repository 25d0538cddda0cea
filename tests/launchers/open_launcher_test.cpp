// Starting launchers: stand-in launchers and stand-in explorer.exe, cmd.exe
// and powershell.exe on a private PATH, recording their argument vectors.
#include "installer/launchers/open_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/text.h"
#include "platform/process_identity.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using testing::recorded_calls;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;
using testing::write_recording_script;
#ifndef _WIN32
using testing::write_script;
#endif
using Calls = std::vector<std::vector<std::string>>;

// Waits (bounded) until `done` holds.
template <class Condition>
bool eventually(Condition done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

#ifdef _WIN32
bool running(pid_t pid) { return platform::process_start_time(pid).has_value(); }
bool gone(pid_t pid) { return !running(pid); }
#else
// True while the process exists and is no zombie.
bool running(pid_t pid) {
  std::string stat;
  try {
    stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  } catch (...) {
    return false;
  }
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }
#endif

// The stand-in's note once it can be read whole (it lands by a rename, and
// the renamed file may still be held for a moment).
std::string read_note(const fs::path& note) {
  for (int i = 0;; ++i) {
    try {
      return testing::read_file(note);
    } catch (...) {
      if (i == 100) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class OpenLauncher : public ::testing::Test {
 protected:
  ScratchDir dir_;
  fs::path bin_ = dir_ / "bin";
  ScopedEnv path_{"PATH", bin_.c_str()};
  ScopedEnv flatpak_system_{"FLATPAK_SYSTEM_DIR", (dir_ / "flatpak-system").c_str()};
  ScopedEnv program_files_{"ProgramFiles", nullptr};
  ScopedEnv program_files_x86_{"ProgramFiles(x86)", nullptr};
  fs::path local_ = dir_ / "local";
  ScopedEnv local_env_{"LOCALAPPDATA", local_.c_str()};
  fs::path prism_ = local_ / "Programs/PrismLauncher/prismlauncher.exe";

  void SetUp() override { fs::create_directories(bin_); }

  // A stand-in launcher that records its pid, folder and arguments, then runs
  // until the file "go" appears.
  void install_prism() {
#ifdef _WIN32
    testing::write_stand_in(prism_, testing::StandIn{{}, dir_ / "pid", {}, {}, dir_ / "go"});
#else
    write_script(prism_, "echo $$ > '" + (dir_ / "pid.tmp").string() + "'\n" + "pwd -P >> '" +
                             (dir_ / "pid.tmp").string() + "'\necho \"$#\" >> '" +
                             (dir_ / "pid.tmp").string() + "'\nmv '" + (dir_ / "pid.tmp").string() + "' '" +
                             (dir_ / "pid").string() + "'\nwhile [ ! -e '" + (dir_ / "go").string() +
                             "' ]; do sleep 0.02; done\n");
#endif
  }
};

TEST_F(OpenLauncher, RefusedIds) {
  write_file(local_ / "Microsoft/WindowsApps/MinecraftLauncher.exe", "");
  struct Case {
    const char* id;
    const char* message;
  };
  const Case cases[] = {
      {"", "Launcher selection is empty."},
      {" \t ", "Launcher selection is empty."},
      {"Official", "Launcher is not available on this system."},
      {"prism", "Launcher is not available on this system."},
  };
  for (const auto& c : cases) {
    auto opened = open_launcher(c.id);
    ASSERT_FALSE(opened.ok()) << c.id;
    EXPECT_EQ(opened.error(), c.message) << c.id;
  }
}

// The launcher is started detached with no arguments in our folder, the call
// does not wait for it, and once it ends it is reaped (no zombie stays).
TEST_F(OpenLauncher, LauncherInstalledAfterTheCacheWasFilledStartsDetachedAndIsReaped) {
  (void)list_launchers_cached(true);  // the cache without Prism Launcher
  install_prism();
  auto opened = open_launcher(" prism ");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "pid"); }));
  const std::string record = read_note(dir_ / "pid");
  const pid_t pid = std::stoi(record);
  EXPECT_EQ(record.substr(record.find('\n') + 1),
            base::path_text(fs::canonical(fs::current_path())) + "\n0\n");
  EXPECT_TRUE(running(pid));
  write_file(dir_ / "go", "");
  EXPECT_TRUE(eventually([&] { return gone(pid); })) << "the ended launcher stays as a zombie";
  const auto cached = list_launchers_cached(false);
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].id, "prism");
}

TEST_F(OpenLauncher, ExecutableFaults) {
  install_prism();
  ASSERT_EQ(list_launchers_cached(true).size(), 1u);
#ifdef _WIN32
  // Windows has no execute bit: a file that is no program is refused by the loader.
  write_file(prism_, "not a program");
  auto refused = open_launcher("prism");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("Failed to launch selected launcher: ", 0), 0u) << refused.error();
  EXPECT_NE(refused.error().find("(os error 193)"), std::string::npos) << refused.error();
#else
  fs::permissions(prism_, fs::perms::owner_read | fs::perms::owner_write);  // no execute bit, even for root
  auto refused = open_launcher("prism");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to launch selected launcher: Permission denied (os error 13)");
#endif
  fs::remove(prism_);
  auto missing = open_launcher("prism");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Selected launcher executable is no longer available.");
  // No fresh detection was made: the cache still lists it.
  EXPECT_EQ(list_launchers_cached(false).size(), 1u);
}

#ifdef _WIN32
// A player profile with letters outside ASCII: the launcher under
// %LOCALAPPDATA%\Programs is found and started there, detached.
TEST_F(OpenLauncher, WindowsLauncherUnderANonAsciiProfileStarts) {
  const fs::path profile = dir_.path() / fs::path(L"Zo\u00eb \u0416\u4e16") / "AppData";
  ScopedEnv local_profile("LOCALAPPDATA", (profile / "Local").c_str());
  ScopedEnv roaming_profile("APPDATA", (profile / "Roaming").c_str());
  const fs::path program = profile / "Local" / "Programs" / "PrismLauncher" / "prismlauncher.exe";
  testing::write_stand_in(program, testing::StandIn{dir_ / "calls", dir_ / "pid", {}, {}, dir_ / "go"});
  ASSERT_EQ(list_launchers_cached(true).size(), 1u);
  auto opened = open_launcher("prism");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "pid"); }));
  const pid_t pid = std::stoi(read_note(dir_ / "pid"));
  EXPECT_TRUE(running(pid));
  EXPECT_EQ(recorded_calls(dir_ / "calls"), (Calls{{}})) << "started with no arguments";
  const auto cached = list_launchers_cached(false);
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].data_root, base::path_text(profile / "Roaming" / "PrismLauncher"));
  write_file(dir_ / "go", "");
  EXPECT_TRUE(eventually([&] { return gone(pid); }));
}
#endif

// The packaged official launcher: each way only when the one before failed.
TEST_F(OpenLauncher, PackagedAppChain) {
  const std::string target = "shell:AppsFolder\\Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";
  const std::vector<std::string> cmd_args{"/c", "start", "", target};
  const std::vector<std::string> ps_args{"-NoProfile", "-Command", "Start-Process '" + target + "'"};
  struct Case {
    const char* name;
    bool explorer;
    int cmd_exit;  // -1: no cmd.exe
    int ps_exit;   // -1: no powershell.exe
    bool ok;
    Calls explorer_calls, cmd_calls, ps_calls;
  };
  const Case cases[] = {
      {"explorer", true, 0, 0, true, {{target}}, {}, {}},
      {"cmd", false, 0, 0, true, {}, {cmd_args}, {}},
      {"powershell", false, 1, 0, true, {}, {cmd_args}, {ps_args}},
      {"all fail", false, 1, 1, false, {}, {cmd_args}, {ps_args}},
      {"none there", false, -1, -1, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    ScratchDir round;
    ScopedEnv round_path("PATH", round.path().c_str());
    if (c.explorer) write_recording_script(round / "explorer.exe", round / "explorer.calls");
    if (c.cmd_exit >= 0) write_recording_script(round / "cmd.exe", round / "cmd.calls", "", c.cmd_exit);
    if (c.ps_exit >= 0) write_recording_script(round / "powershell.exe", round / "ps.calls", "", c.ps_exit);
    auto started = start_launch_target(official_launcher_target());
    EXPECT_EQ(started.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(started.error(), "Launcher activation failed.") << c.name;
    }
    if (c.explorer) {
      EXPECT_TRUE(eventually([&] { return recorded_calls(round / "explorer.calls").size() == 1; }));
    }
    EXPECT_EQ(recorded_calls(round / "explorer.calls"), c.explorer_calls) << c.name;
    EXPECT_EQ(recorded_calls(round / "cmd.calls"), c.cmd_calls) << c.name;
    EXPECT_EQ(recorded_calls(round / "ps.calls"), c.ps_calls) << c.name;
  }
}

#ifndef _WIN32
// On Linux the official launcher is the program detection found (a package's
// minecraft-launcher on PATH, or the flatpak's export): it is started with no
// arguments, and the Windows ways are never tried.
TEST_F(OpenLauncher, LinuxOfficialLauncherStartsTheProgramFound) {
  const fs::path flatpak_export = dir_ / "flatpak-system/exports/bin/com.mojang.Minecraft";
  for (const fs::path& program : {bin_ / "minecraft-launcher", flatpak_export}) {
    SCOPED_TRACE(program.string());
    ScratchDir round;
    ScopedEnv round_path("PATH", (round.path().string() + ":" + bin_.string()).c_str());
    for (const char* windows : {"explorer.exe", "cmd.exe", "powershell.exe"})
      write_recording_script(round / windows, round / "windows.calls");
    write_recording_script(program, round / "launcher.calls");
    (void)list_launchers_cached(true);  // no list cached by an earlier test or round
    ASSERT_TRUE(open_launcher("official").ok());
    ASSERT_TRUE(eventually([&] { return recorded_calls(round / "launcher.calls").size() == 1; }));
    EXPECT_EQ(recorded_calls(round / "launcher.calls"), (Calls{{}}));
    EXPECT_EQ(recorded_calls(round / "windows.calls"), Calls{});
    fs::remove(program);
  }
}
#endif

TEST_F(OpenLauncher, OfficialLauncherByIdWithBlanks) {
  write_file(local_ / "Microsoft/WindowsApps/MinecraftLauncher.exe", "");
  write_recording_script(bin_ / "cmd.exe", dir_ / "cmd.calls");
  (void)list_launchers_cached(true);  // no list cached by an earlier test
  auto opened = open_launcher("  official  ");
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(recorded_calls(dir_ / "cmd.calls").size(), 1u);
}

}  // namespace
}  // namespace zr::launchers
