// Launchers through the real loopback shell: an install for the official
// launcher (and the kind other) with the stand-in NeoForge installer run by the
// real JDK, the launcher list from fixture installs, and a launcher started.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "tests/shell/http/shell_client.h"
#include "tests/support/neoforge_standin.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zr::testing::EventListener;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::Shell;
using zr::testing::write_file;

#ifndef _WIN32
// Not on Windows: the stand-in installer runs in the JDK of the build machine,
// and the archive is made by zip; no Java runs under wine.

// A password-protected modpack archive holding the stand-in installer jar.
fs::path make_archive(const ScratchDir& dir) {
  const fs::path pack = dir / "pack";
  write_file(pack / "mods/example.jar", "mod");
  write_file(pack / "options.txt", "renderDistance:12\n");
  std::string why;
  EXPECT_TRUE(zr::testing::make_standin_installer_jar(pack / "neoforge-21.1.77-installer.jar", {}, &why))
      << why;
  std::string out;
  EXPECT_EQ(zr::testing::run_program({"sh", "-c", "cd \"$1\" && zip -q -r -P secret \"$2\" .", "sh",
                                      pack.string(), (dir / "pack.zip").string()},
                                     &out),
            0)
      << out;
  return dir / "pack.zip";
}

class HttpShellOfficialInstall : public ::testing::TestWithParam<const char*> {};

TEST_P(HttpShellOfficialInstall, RunsAllNineStepsAndSetsTheMemory) {
  ScratchDir dir;
  const fs::path game = dir / ".minecraft";
  write_file(game / "launcher_profiles.json",
             R"({"profiles":{"a1":{"type":"latest-release","lastVersionId":"latest-release"}},"version":3})");
  write_file(game / "saves/world/level.dat", "world");
  const fs::path archive = make_archive(dir);

  Shell shell;
  ASSERT_GT(shell.port(), 0);
  json settings = shell.rpc("load_settings", json::object())["value"];
  settings["minecraftDir"] = game.string();
  settings["launcherKind"] = GetParam();
  settings["minecraftMemoryMib"] = 6144;
  settings["localArchivePath"] = archive.string();
  settings["archivePassword"] = "secret";
  settings["installForge"] = true;
  settings["remoteVersionUrl"] = "http://127.0.0.1:1/version.txt";  // refused at once
  EventListener listener(shell);
  json answer =
      shell.rpc("run_install",
                {{"request", {{"action", "install"}, {"settings", settings}, {"forceReinstall", true}}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  ASSERT_EQ(answer["value"]["success"], true) << answer.dump();
  EXPECT_EQ(answer["value"]["message"], "Installation Complete!");

  const auto events = listener.wait_for_done();
  std::vector<int> steps;
  int installing = 0;
  for (const auto& e : events) {
    if (e["kind"] == "step") steps.push_back(e["stepIndex"]);
    if (e["statusMessage"] == "Installing NeoForge...") ++installing;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_GE(installing, 1);

  json profiles = json::parse(read_file(game / "launcher_profiles.json"));
  EXPECT_EQ(profiles["profiles"]["NeoForge"]["lastVersionId"], "neoforge-21.1.77");
  EXPECT_EQ(profiles["profiles"]["NeoForge"]["javaArgs"], "-Xmx6144M");
  EXPECT_EQ(profiles["profiles"]["a1"]["type"], "latest-release");
  EXPECT_TRUE(fs::is_regular_file(game / "versions/neoforge-21.1.77/neoforge-21.1.77.json"));
  EXPECT_EQ(read_file(game / "mods/example.jar"), "mod");
  EXPECT_EQ(read_file(game / "saves/world/level.dat"), "world");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HttpShellOfficialInstall, ::testing::Values("official", "other"));
#endif

#ifdef _WIN32
bool process_runs(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}
#endif

// Fixture installs of all four launchers, found by the start-up warm-up and
// listed; Prism Launcher is started detached and reaped once it ends (on
// Windows: it runs on its own and ends).
TEST(HttpShellLaunchers, ListsFixtureInstallsAndStartsOneDetached) {
  ScratchDir dir;
  const fs::path local = dir / "local";
  ScopedEnv local_env("LOCALAPPDATA", local.c_str());
  ScopedEnv path("PATH", (dir / "bin").c_str());
  ScopedEnv program_files("ProgramFiles", (dir / "Program Files").c_str());
  ScopedEnv program_files_x86("ProgramFiles(x86)", nullptr);
  ScopedEnv flatpak("FLATPAK_SYSTEM_DIR", (dir / "flatpak").c_str());
  ScopedEnv theseus("THESEUS_CONFIG_DIR", (dir / "theseus").c_str());
  const fs::path started = dir / "started";
#ifdef _WIN32
  // A stand-in for Prism Launcher (the shell passes its environment on, and
  // with it the role): it writes its process id to `started` and runs until
  // the file "go" exists.
  zr::testing::write_stand_in(local / "Programs/PrismLauncher/prismlauncher.exe",
                              {.note = started, .wait_for = dir / "go"});
#else
  zr::testing::write_script(local / "Programs/PrismLauncher/prismlauncher.exe",
                            "echo $$ > '" + started.string() + ".tmp'\nmv '" + started.string() + ".tmp' '" +
                                started.string() + "'\nwhile [ ! -e '" + (dir / "go").string() +
                                "' ]; do sleep 0.02; done\n");
#endif
#ifdef _WIN32
  // wine sets ProgramFiles afresh in every process it starts: MultiMC sits
  // in the per-user programs folder, its other place.
  const fs::path multimc = local / "MultiMC";
#else
  const fs::path multimc = dir / "Program Files/MultiMC";
#endif
#ifdef _WIN32
  // Found, never started.
  write_file(multimc / "MultiMC.exe", "");
  write_file(local / "Programs/Modrinth App/Modrinth App.exe", "");
#else
  zr::testing::write_script(multimc / "MultiMC.exe", "exit 0\n");
  zr::testing::write_script(local / "Programs/Modrinth App/Modrinth App.exe", "exit 0\n");
#endif
  write_file(multimc / "multimc.cfg", "");
  write_file(dir / "theseus/app.db", "");
  write_file(local / "Microsoft/WindowsApps/MinecraftLauncher.exe", "");

  Shell shell;
  ASSERT_GT(shell.port(), 0);
  json list = shell.rpc("list_available_launchers", json::object());
  ASSERT_EQ(list["ok"], true) << list.dump();
  std::vector<std::string> ids;
  for (const auto& entry : list["value"]) ids.push_back(entry["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"prism", "multimc", "modrinth", "official"}));
  EXPECT_EQ(list["value"][1]["minecraftDir"],
            zr::base::path_text(multimc / "instances" / "ZiduravaduRER" / ".minecraft"));
  EXPECT_EQ(list["value"][2]["dataRoot"], zr::base::path_text(dir / "theseus"));

  json opened = shell.rpc("open_launcher", {{"id", "prism"}});
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  EXPECT_TRUE(opened["value"].is_null());
  for (int i = 0; i < 1000 && !fs::exists(started); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(started));
#ifdef _WIN32
  const auto pid = static_cast<DWORD>(std::stoul(read_file(started)));
  EXPECT_TRUE(process_runs(pid));
  write_file(dir / "go", "");
  for (int i = 0; i < 1000 && process_runs(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(process_runs(pid)) << "the started launcher did not end";
#else
  const std::string pid = std::to_string(std::stoi(read_file(started)));
  EXPECT_TRUE(fs::exists("/proc/" + pid));
  write_file(dir / "go", "");
  for (int i = 0; i < 1000 && fs::exists("/proc/" + pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the ended launcher stays as a zombie of the shell";
#endif

  json missing = shell.rpc("open_launcher", {{"id", "Official"}});
  EXPECT_EQ(missing["ok"], false);
  EXPECT_EQ(missing["error"], "Launcher is not available on this system.");
}

}  // namespace
