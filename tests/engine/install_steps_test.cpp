#include "installer/engine/install_steps.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "installer/engine/messages.h"
#include "installer/engine/mode_switch.h"
#include "installer/engine/run_job.h"
#include "installer/settings/paths.h"
#include "installer/settings/validation.h"
#include "installer/settings/version_marker.h"
#include "platform/process_identity.h"
#include "tests/engine/engine_child.h"
#include "tests/engine/fake_services.h"
#include "tests/engine/folder_age.h"
#include "tests/engine/held_open.h"
#include "tests/engine/zip_tree.h"
#include "tests/run/run_fixture.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#endif

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using run::testing::RunTest;
using testing::FakeServices;
using testing::zip_tree;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::write_file;

const char* const kInstallerProfile =
    "{\"profile\":\"NeoForge\",\"version\":\"neoforge-21.1.77\",\"minecraft\":\"1.21.1\","
    "\"path\":\"net.neoforged:neoforge:21.1.77\"}";

class InstallStepsTest : public RunTest {
 protected:
  void SetUp() override {
    fake_.archive_source = scratch_ / "source.zip";
    write_file(fake_.archive_source, "PK");
    fake_.work_root = scratch_ / "work";
    fake_.pack_tree = scratch_ / "pack";
    write_file(pack() / "mods/a.jar", std::string(10, 'a'));
    write_file(pack() / "config/sub/x.toml", "x = 1");
    write_file(pack() / "options.txt", "pack options");
    write_file(pack() / "other.jar", "not a zip");
    write_file(scratch_ / "neo/install_profile.json", kInstallerProfile);
    fs::create_directories(pack() / "installers/deep");
    ASSERT_TRUE(zip_tree(scratch_ / "neo", pack() / "installers/deep/NeoForge-Installer.JAR"));
    fake_.online.version = "1.4.0";
    write_file(game() / "veldrastanversion.qzv", "1.3.2");
    write_file(game() / "mods/old.jar", "old");
  }

  fs::path pack() const { return fake_.pack_tree; }

  records::InstallRequest request() {
    records::InstallRequest r;
    r.action = records::InstallAction::install;
    r.settings.minecraft_dir = game().string();
    r.settings.archive_password = "secret";
    r.settings.install_forge = true;
    r.settings.launcher_kind = records::LauncherKind::official;
    r.settings.archive_channel = "release";
    r.force_reinstall = true;  // runs after a successful one find the versions equal
    return r;
  }

  records::OperationResult run(const records::InstallRequest& r) {
    services_ = fake_.services();
    return run_install_job(host_, r, token_, services_);
  }

  bool logged(const std::string& line) const {
    auto l = logs();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  FakeServices fake_;
  run::StepServices services_;
};

TEST_F(InstallStepsTest, FullInstallRunsNineStepsAndEndsWithOneDoneEvent) {
  auto result = run(request());
  ASSERT_EQ(result, (records::OperationResult{true, "Installation Complete!", false, false}))
      << result.message;
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < msg::kInstallSteps.size(); ++i) {
    steps.push_back(std::to_string(i + 1) + ":" + std::string(msg::kInstallSteps[i]));
  }
  EXPECT_EQ(texts("step"), steps);
  auto e = events();
  int done = 0;
  for (const auto& ev : e) done += ev["kind"] == "done";
  EXPECT_EQ(done, 1);
  EXPECT_EQ(e.back()["kind"], "done");
  EXPECT_EQ(e.back()["statusMessage"], "Installation complete.");
  EXPECT_EQ(e.back()["stepIndex"], 9);
  EXPECT_EQ(e.back()["overallProgress"], 100);
  EXPECT_EQ(e[e.size() - 2]["statusMessage"], "Cleanup complete.");
  int last = 0;
  for (const auto& ev : e) {
    if (ev["overallProgress"].is_null()) continue;
    EXPECT_GE(ev["overallProgress"].get<int>(), last) << ev.dump();
    last = ev["overallProgress"].get<int>();
  }

  EXPECT_TRUE(logged("Local version 1.3.2 -> updating to 1.4.0"));
  EXPECT_TRUE(logged("Java found: /usr/bin/java"));
  EXPECT_TRUE(logged("Updated servers.dat with Veldrastan entry"));
  EXPECT_TRUE(logged("options.txt overwritten"));
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"download", "extract modpack.zip", "official", "servers"}));
  EXPECT_EQ(fake_.official_jar.filename(), "NeoForge-Installer.JAR");
  EXPECT_EQ(fake_.target, (records::NeoForgeTarget{"1.21.1", "21.1.77", "NeoForge", "neoforge-21.1.77"}));

  EXPECT_EQ(read_file(game() / "mods/a.jar"), std::string(10, 'a'));
  EXPECT_FALSE(fs::exists(game() / "mods/old.jar"));
  // Once the run has succeeded the player's files of the backups lie in one place, by date.
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/mods/old.jar"), "old");
  EXPECT_FALSE(fs::exists(game() / "mods_backup_20250307_140509"));
  EXPECT_EQ(read_file(game() / "config/sub/x.toml"), "x = 1");
  EXPECT_EQ(read_file(game() / "options.txt"), "pack options");
  EXPECT_EQ(settings::read_installed_version(game()), "1.4.0");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "0\n");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/vanilla-latest/mods/old.jar"), "old");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/ziduravadurer-latest/mods/a.jar"),
            std::string(10, 'a'));
  EXPECT_FALSE(fs::exists(fake_.work_root / "run_20250307_140509"));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_progress.json"));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
}

// The vanilla snapshot is rebuilt only from a folder without pack files: the
// version reading "none" is no proof when an install or uninstall left the
// mode marker, or an install was cut off after it started moving folders.
TEST_F(InstallStepsTest, VanillaSnapshotIsReplacedOnlyByAFolderWithoutPackFiles) {
  const auto snapshot = game() / ".ziduravadurer-backups/vanilla-latest";
  struct Case {
    const char* name;
    std::function<void()> before_second;  // what happened between the two installs
    const char* snapshot_options;         // options.txt of the vanilla snapshot after the second install
  };
  const std::vector<Case> cases = {
      {"second install without an online version", [] {}, "player options"},
      {"uninstall between",
       [&] {
         ASSERT_TRUE(run([&] {
                       auto r = request();
                       r.action = records::InstallAction::uninstall;
                       return r;
                     }())
                         .success);
       },
       "player options"},
      {"first install cut after step 4",
       [&] {
         fs::remove(game() / "veldrastanvanilla.txt");
         write_file(game() / ".ziduravadurer-backups/install-in-progress.json", "{}");
       },
       "player options"},
      {"uninstall in vanilla mode between",
       [&] {
         write_file(game() / "veldrastanvanilla.txt", "1\n");
         auto r = request();
         r.action = records::InstallAction::uninstall;
         ASSERT_TRUE(run(r).success);
         ASSERT_TRUE(
             settings::require_minecraft_dir(game().string()).ok());  // still a game folder for the switch
       },
       "player options"},
      {"switched to vanilla",
       [&] {
         write_file(game() / "options.txt", "vanilla-mode options");
         fs::remove_all(game() / "mods");
         write_file(game() / "mods/old.jar", "old");
         write_file(game() / "veldrastanvanilla.txt", "1\n");
       },
       "vanilla-mode options"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(game());
    write_file(game() / "options.txt", "player options");
    write_file(game() / "mods/old.jar", "old");
    fake_.online = {};  // the version file is unreachable: no version marker is written
    ASSERT_TRUE(run(request()).success);
    EXPECT_EQ(settings::read_installed_version(game()), "none");
    EXPECT_EQ(read_file(snapshot / "options.txt"), "player options");
    c.before_second();
    auto second = run(request());
    ASSERT_TRUE(second.success) << second.message;
    EXPECT_EQ(read_file(snapshot / "options.txt"), c.snapshot_options);
    EXPECT_EQ(read_file(snapshot / "mods/old.jar"), "old");
    EXPECT_FALSE(fs::exists(game() / ".ziduravadurer-backups/install-in-progress.json"));
  }
}

#ifndef _WIN32  // whole paths beyond 260 characters need long-path support there
// Names up to the file system's 255-byte limit, the player's and the pack's,
// go through the snapshots, the copy and both switches.
TEST_F(InstallStepsTest, NamesUpToTheLimitPassEveryCopy) {
  std::vector<std::string> names;
  for (std::size_t n : {240, 242, 245, 251, 255}) names.push_back(std::string(n - 4, 'n') + ".cfg");
  for (const auto& name : names) {
    write_file(game() / "config" / ("p" + name.substr(1)), "player " + name);
    write_file(pack() / "config" / ("k" + name.substr(1)), "pack " + name);
  }
  auto result = run(request());
  ASSERT_TRUE(result.success) << result.message;
  const fs::path vanilla = game() / ".ziduravadurer-backups/vanilla-latest";
  for (const auto& name : names) {
    EXPECT_EQ(read_file(vanilla / "config" / ("p" + name.substr(1))), "player " + name);
    EXPECT_EQ(read_file(game() / "config" / ("k" + name.substr(1))), "pack " + name);
    write_file(game() / "config" / ("m" + name.substr(1)), "mod " + name);  // written in modpack mode
  }
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  auto back = perform_mode_switch(game().string(), "ziduravadurer");
  ASSERT_TRUE(back.ok()) << back.error();
  for (const auto& name : names)
    EXPECT_EQ(read_file(game() / "config" / ("m" + name.substr(1))), "mod " + name);
}
#endif

// The player's options.txt and servers.dat are kept in the run's backups
// before the pack replaces them; the uninstall moves options.txt there too.
TEST_F(InstallStepsTest, PlayersOptionsAndServerListGoToTheBackups) {
  write_file(game() / "options.txt", "player options");
  write_file(game() / "servers.dat", "player servers");
  ASSERT_TRUE(run(request()).success);
  const fs::path kept = game() / ".ziduravadurer-backups/player-files";
  EXPECT_EQ(read_file(kept / "20250307_140509/options.txt"), "player options");
  EXPECT_EQ(read_file(kept / "20250307_140509/servers.dat"), "player servers");
  EXPECT_TRUE(logged("Backed up options.txt -> " + (game() / "options.txt_backup_20250307_140509").string()));
  write_file(game() / "options.txt", "changed in game");
  ASSERT_TRUE(run(request()).success);  // the same second: a suffix, nothing overwritten
  EXPECT_EQ(read_file(kept / "20250307_140509/options.txt"), "player options");
  EXPECT_EQ(read_file(kept / "20250307_140509-2/options.txt"), "changed in game");
  write_file(game() / "options.txt", "before uninstall");
  auto r = request();
  r.action = records::InstallAction::uninstall;
  ASSERT_TRUE(run(r).success);
  EXPECT_FALSE(fs::exists(game() / "options.txt"));
  EXPECT_EQ(read_file(kept / "20250307_140509-3/options.txt"), "before uninstall");
}

// A failed or cancelled run leaves no extracted files behind; the cache the
// download resumes from is not in the run's folder.
TEST_F(InstallStepsTest, FailedRunRemovesItsWorkFolder) {
  fake_.work_root = settings::work_root_dir();
  fake_.launcher_error = run::RunError::failed("launcher broke");
  auto result = run(request());
  EXPECT_EQ(result.message, "launcher broke");
  EXPECT_FALSE(fs::exists(settings::work_root_dir() / "run_20250307_140509"));
  fake_.launcher_error = run::RunError::cancelled();
  EXPECT_TRUE(run(request()).cancelled);
  EXPECT_FALSE(fs::exists(settings::work_root_dir() / "run_20250307_140509"));
}

// The interface runs again from the run's copy once the player gives the
// password, so that copy stays; any other extraction failure removes it.
TEST_F(InstallStepsTest, RunStoppedForThePasswordKeepsItsArchiveCopy) {
  fake_.work_root = settings::work_root_dir();
  const auto copy = settings::work_root_dir() / "run_20250307_140509" / "modpack.zip";
  struct Case {
    const char* password;
    std::optional<run::RunError> extract_error;
    bool kept;
  };
  // The stop is known by the failure's cause: a damaged entry that names a
  // password in its text is no password stop.
  const Case cases[] = {
      {"", std::nullopt, true},
      {"guess",
       run::RunError::archive_password(
           "Archive password is invalid or archive is unsupported: The password provided is incorrect"),
       true},
      {"guess", run::RunError::archive_password("Archive password is required for encrypted entries."), true},
      {"secret", run::RunError::failed("Damaged entry mods/a.jar"), false},
      {"secret", run::RunError::failed("Damaged entry Archive password notes.txt"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    fs::remove_all(settings::work_root_dir());
    fake_.extract_error = c.extract_error;
    auto r = request();
    r.settings.archive_password = c.password;
    const auto result = run(r);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(fs::exists(copy), c.kept) << result.message;
    if (c.kept) {
      EXPECT_EQ(read_file(copy), "PK");
    }
  }
}

// The retry after a password stop runs from the stopped run's copy; once the
// retry has its own copy, or is over, the earlier one goes. Never a folder of
// another process, and never an archive of the player's.
TEST_F(InstallStepsTest, RetryRemovesTheCopyTheStoppedRunKept) {
  fake_.work_root = settings::work_root_dir();
  const std::string own = "run_20250307_140400-" + std::to_string(platform::current_process().pid) + "-a";
  auto other = testing::start_sleeping_child();
  ASSERT_TRUE(other.ok()) << other.error();
  const std::string others = "run_20250307_140400-" + std::to_string(other->pid()) + "-a";
  struct Case {
    const char* what;
    fs::path folder;
    std::optional<run::RunError> extract_error;
    bool removed;
  };
  const Case cases[] = {
      {"retry installs", settings::work_root_dir() / own, std::nullopt, true},
      {"retry stops again", settings::work_root_dir() / own,
       run::RunError::archive_password("Archive password is invalid or archive is unsupported: x"), true},
      {"another process's folder", settings::work_root_dir() / others, std::nullopt, false},
      {"the player's own archive", scratch_ / "downloads", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(settings::work_root_dir());
    const auto earlier = c.folder / "modpack.zip";
    write_file(earlier, "PK");
    fake_.extract_error = c.extract_error;
    auto r = request();
    r.settings.archive_password = "secret";
    r.settings.local_archive_path = base::path_text(earlier);
    run(r);
    EXPECT_EQ(fs::exists(earlier), !c.removed);
    if (c.extract_error) {
      EXPECT_EQ(read_file(settings::work_root_dir() / "run_20250307_140509/modpack.zip"), "PK");
    }
  }
}

TEST_F(InstallStepsTest, VersionCheckPaths) {
  struct Case {
    const char* name;
    std::optional<std::string> online;
    std::optional<std::string> error;
    const char* local;  // null: nothing installed
    const char* channel;
    bool force;
    bool confirm;
    const char* line;  // expected log line
  };
  const Case cases[] = {
      {"equal", "1.4.2", std::nullopt, "1.4.2", "release", false, true, nullptr},
      {"equal_forced", "1.4.2", std::nullopt, "1.4.2", "release", true, false,
       "Local version matches online version. Force reinstall enabled, continuing."},
      {"beta_equal", "BETA-1.4.2", std::nullopt, "BETA 1.4.2", "beta", false, true, nullptr},
      {"no_online", std::nullopt, "Couldn't read version file. Check the link.", nullptr, "release", false,
       false, "Proceeding without online version; local version is none"},
      {"update", "1.4.0", std::nullopt, "1.3.2", "release", false, false,
       "Local version 1.3.2 -> updating to 1.4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(game());
    if (c.local) write_file(game() / "veldrastanversion.qzv", c.local);
    fake_.online = {c.online, c.error};
    fake_.download_error = "stop here";
    reset_events();
    auto r = request();
    r.settings.archive_channel = c.channel;
    r.force_reinstall = c.force;
    auto result = run(r);
    const auto resume = nlohmann::json::parse(read_file(game() / "ziduravadurer_progress.json"));
    if (c.confirm) {
      EXPECT_EQ(result, (records::OperationResult{
                            false, "Local version matches online version. Reinstall anyway?", true, false}));
      EXPECT_EQ(texts("step"), std::vector<std::string>{"1:Version Check"});
      EXPECT_TRUE(texts("progress").empty());
      EXPECT_EQ(resume["completed_step"], 0);
      EXPECT_EQ(resume["online_version"], "1.4.2");
      EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
    } else {
      EXPECT_EQ(result.message, "stop here");
      EXPECT_TRUE(logged(c.line));
      if (c.error) {
        EXPECT_TRUE(logged(*c.error));
      }
      EXPECT_EQ(texts("progress").front(), "1:Version checked.");
      EXPECT_EQ(resume["completed_step"], 1);
    }
  }
}

TEST_F(InstallStepsTest, SkippedVersionCheckFetchesNothing) {
  fake_.download_error = "stop here";
  auto r = request();
  r.skip_steps = {1};
  run(r);
  EXPECT_EQ(fake_.version_calls, 0);
  EXPECT_TRUE(logged("Skipping step 1: Version Check (user requested)"));
}

TEST_F(InstallStepsTest, SkipsAndTheirConsequences) {
  auto r = request();
  r.skip_steps = {2};
  EXPECT_EQ(run(r).message, "No archive to extract");

  reset_events();
  r.skip_steps = {3};
  fake_.java = [](std::string_view) { return std::string(); };
  EXPECT_EQ(run(r).message, "Nothing extracted; cannot search Java installer.");
  EXPECT_TRUE(logged("Skipping step 3: Extract Archive (user requested)"));

  reset_events();
  fake_.java = [](std::string_view) { return std::string("/usr/bin/java"); };
  r.skip_steps = {9, 4, 6, 7, 8};
  auto result = run(r);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_TRUE(logged("Temporary files cleaned up"));
  EXPECT_FALSE(fs::exists(game() / ".ziduravadurer-backups/ziduravadurer-latest"));
  EXPECT_EQ(settings::read_installed_version(game()), "1.3.2");  // step 8 skipped
}

TEST_F(InstallStepsTest, ExtractionRules) {
  auto r = request();
  r.settings.archive_password = " \t ";
  EXPECT_EQ(run(r).message, "Archive password required. Continue and enter the password to extract files.");
  EXPECT_TRUE(fake_.calls.size() == 1);  // download only

  reset_events();
  fake_.archive_name = "modpack.rar";
  EXPECT_EQ(run(request()).message, "Extraction failed. Archive must be a .zip file.");

  reset_events();
  fake_.archive_name = "modpack.ZiP";
  fake_.extract_error = run::RunError::failed("Failed to open zip archive: bad");
  EXPECT_EQ(run(request()).message, "Extraction failed. Failed to open zip archive: bad");
  EXPECT_TRUE(logged("Built-in extraction failed: Failed to open zip archive: bad"));
}

TEST_F(InstallStepsTest, ArchiveWithoutModpackFoldersMovesNothing) {
  // An empty archive, and one whose files lie outside the modpack folders (or
  // in a folder one level down): refused before the backup touches the game folder.
  for (const char* inside : {"", "readme.txt", "pack/mods/a.jar"}) {
    SCOPED_TRACE(inside);
    fs::remove_all(pack());
    fs::create_directories(pack());
    if (*inside) write_file(pack() / inside, "x");
    reset_events();
    const auto result = run(request());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, msg::kNoModpackFolders);
    EXPECT_EQ(read_file(game() / "mods/old.jar"), "old");
    EXPECT_FALSE(fs::exists(game() / ".ziduravadurer-backups"));
  }
}

// An entry of the wrong kind where the run puts a folder or writes a file is
// refused, by name, before the backup moves anything; once it is moved away
// the same run succeeds.
TEST_F(InstallStepsTest, EntriesOfTheWrongKindAreRefusedBeforeAnythingMoves) {
  struct Case {
    const char* entry;
    bool file;  // a file stands there (else a folder)
    std::set<std::uint8_t> skip;
  };
  const std::string not_folder =
      " is not a folder, but the modpack puts a folder there. Nothing in the game folder was changed; move "
      "or rename that entry, then run setup again.";
  const std::string not_file =
      " is a folder, but setup writes a file there. Nothing in the game folder was changed; move or rename "
      "that folder, then run setup again.";
  const Case cases[] = {
      {"mods", true, {}},
      {"config", true, {}},
      {"mods", true, {4}},  // without step 4 the copy step refuses it first
      {"options.txt", false, {}},
      {"servers.dat", false, {}},
      {"veldrastanvanilla.txt", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.skip.empty() ? "" : " without step 4"));
    fs::remove_all(game());
    write_file(game() / "resourcepacks/player.zip", "player pack");
    write_file(game() / "config/player.cfg", "player config");
    write_file(game() / "mods/old.jar", "old");
    fs::remove_all(game() / c.entry);
    if (c.file) {
      write_file(game() / c.entry, "a file of the player's");
    } else {
      write_file(game() / c.entry / "inside.txt", "a folder of the player's");
    }
    auto r = request();
    r.skip_steps.assign(c.skip.begin(), c.skip.end());
    reset_events();
    const auto refused = run(r);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message,
              "Cannot install: " + (game() / c.entry).string() + (c.file ? not_folder : not_file));
    EXPECT_EQ(read_file(game() / "resourcepacks/player.zip"), "player pack");
    for (const auto& entry : fs::directory_iterator(game()))
      EXPECT_EQ(entry.path().filename().string().find("_backup_"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(game() / "mods/a.jar"));
    fs::remove_all(game() / c.entry);
    reset_events();
    const auto ran = run(r);
    EXPECT_TRUE(ran.success) << ran.message;
  }
}

#ifndef _WIN32
// A disk too small for the copies the run makes fails before step 4 with the
// space needed; one full from the start already fails on the lock, saying so.
TEST_F(InstallStepsTest, FullDiskIsRefusedBeforeAnythingMoves) {
  zr::testing::SmallVolume volume(game(), 1 << 20);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  write_file(game() / "config/player.cfg", "player config");
  write_file(game() / "mods/old.jar", "old");
  write_file(pack() / "mods/big.jar", std::string(3 << 20, 'p'));
  const auto refused = run(request());
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(
      // The pack twice (its copy and the modpack snapshot of step 8), the vanilla snapshot.
      refused.message.rfind("Not enough free disk space to copy the modpack into the game folder: 7 MiB "
                            "needed, 0 MiB free.",
                            0),
      0u)
      << refused.message;
  EXPECT_EQ(read_file(game() / "config/player.cfg"), "player config");
  EXPECT_EQ(read_file(game() / "mods/old.jar"), "old");
  EXPECT_FALSE(fs::exists(game() / "mods_backup_20250307_140509"));
  EXPECT_FALSE(fs::exists(game() / ".ziduravadurer-backups/vanilla-latest"));

  fs::remove(pack() / "mods/big.jar");
  fs::remove(settings::resume_progress_path(game()));
  volume.fill();
  const auto full = run(request());
  EXPECT_EQ(full.message,
            "Not enough free disk space to write ziduravadurer_install.lock in " + game().string() + ".");
  EXPECT_EQ(read_file(game() / "config/player.cfg"), "player config");
}
#endif

TEST_F(InstallStepsTest, LauncherKinds) {
  struct Case {
    records::LauncherKind kind;
    const char* call;
  };
  const Case cases[] = {{records::LauncherKind::prism, "instance"},
                        {records::LauncherKind::multimc, "instance"},
                        {records::LauncherKind::modrinth, "modrinth"},
                        {records::LauncherKind::other, "official"}};
  for (const auto& c : cases) {
    fake_.calls.clear();
    reset_events();
    // Only official and other look for Java.
    fake_.java = [](std::string_view) { return std::string(); };
    auto r = request();
    r.settings.launcher_kind = c.kind;
    auto result = run(r);
    if (c.kind == records::LauncherKind::other) {
      EXPECT_EQ(result.message, "Java not found and no installer bundled. Please install Java (JRE/JDK 8+).");
      continue;
    }
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), c.call), fake_.calls.end()) << c.call;
    for (const auto& line : logs()) EXPECT_EQ(line.find("Java"), std::string::npos) << line;
  }
}

TEST_F(InstallStepsTest, LauncherStepFailuresAndForgeOff) {
  fs::remove(pack() / "installers/deep/NeoForge-Installer.JAR");
  const std::string cause = "No valid NeoForge 1.21.1 installer was found in the modpack archive.";
  EXPECT_EQ(run(request()).message, cause);
  // The cause is in the logs panel and in the run log, not only in the answer.
  EXPECT_TRUE(logged("Failed at step 6: " + cause));
  std::string run_log;
  for (const auto& entry : fs::directory_iterator(game() / "ziduravadurer_logs"))
    run_log += read_file(entry.path());
  EXPECT_NE(run_log.find("] Failed at step 6: " + cause + "\n"), std::string::npos) << run_log;

  reset_events();
  auto r = request();
  r.settings.install_forge = false;
  auto result = run(r);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_TRUE(logged("NeoForge profile configuration disabled; skipping."));

  reset_events();
  ASSERT_TRUE(zip_tree(scratch_ / "neo", pack() / "NeoForge-Installer.jar"));
  fake_.launcher_error = run::RunError::cancelled();
  EXPECT_EQ(run(request()), (records::OperationResult{false, "Cancelled by user", false, true}));
}

class JavaInstallerTest : public InstallStepsTest {
 protected:
  // Stand-ins on a private PATH record their argument vectors; the "installed"
  // flag file makes the fake Java detection find Java afterwards.
  void SetUp() override {
    InstallStepsTest::SetUp();
    bin_ = scratch_ / "bin";
    fs::create_directories(bin_);
    record_ = scratch_ / "argv.txt";
    installed_ = scratch_ / "installed";
    msiexec_ = bin_ / kMsiexec;
    write_script(msiexec_);
    fake_.java = [this](std::string_view) {
      return fs::exists(installed_) ? std::string("/opt/java/bin/java") : "";
    };
  }
#ifdef _WIN32
  static constexpr const char* kMsiexec = "msiexec.exe";
  // A copy of the test program in the role "stand-in" with one part for all
  // (the code of the latest one written is the code every stand-in ends
  // with): the run starts the pack's installer from its extracted copy, where
  // a part beside it would be one more file in the pack, so the role names it.
  void write_script(const fs::path& path, int exit_code = 0) {
    zr::testing::copy_test_program(path);
    zr::testing::write_stand_in_part(
        part_, {.record = record_, .note = installed_, .exit_code = exit_code, .record_program = true});
    if (!role_) {
      role_ = std::make_unique<ScopedEnv>(
          zr::testing::kRoleVariable, zr::testing::role_value("stand-in", base::path_text(part_)).c_str());
    }
  }
  std::string path_env() const {
    const char* path = std::getenv("PATH");
    return base::path_text(bin_) + ";" + (path ? path : "");
  }
  // What the last stand-in run recorded: its own path, then its arguments.
  std::vector<fs::path> recorded() const {
    const auto calls = zr::testing::recorded_calls(record_);
    std::vector<fs::path> lines;
    if (calls.empty()) return lines;
    for (const auto& line : calls.back()) lines.push_back(base::path_from_utf8(line));
    return lines;
  }
  fs::path part_ = scratch_ / "installer.stand-in";
  std::unique_ptr<ScopedEnv> role_;
#else
  static constexpr const char* kMsiexec = "msiexec";
  void write_script(const fs::path& path, int exit_code = 0) {
    write_file(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         record_.string() + "'\n: > '" + installed_.string() + "'\nexit " +
                         std::to_string(exit_code) + "\n");
    ::chmod(path.c_str(), 0755);
  }
  std::string path_env() const { return bin_.string() + ":/usr/bin:/bin"; }
  // What the last stand-in run recorded: its own path, then its arguments.
  std::vector<fs::path> recorded() const {
    std::vector<fs::path> lines;
    const std::string text = read_file(record_);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      lines.push_back(base::path_from_utf8(text.substr(start, end - start)));
    }
    return lines;
  }
#endif
  fs::path extracted(const fs::path& relative) const {
    return fake_.work_root / "run_20250307_140509" / "extracted" / relative;
  }

  fs::path bin_, record_, installed_, msiexec_;
};

TEST_F(JavaInstallerTest, MsiGoesThroughMsiexec) {
  write_file(pack() / "java/TEMURIN.MSI", "msi");
  ScopedEnv path("PATH", path_env().c_str());
  auto result = run(request());
  ASSERT_TRUE(result.success) << result.message;
  const auto installer = extracted(fs::path("java") / "TEMURIN.MSI");
  EXPECT_EQ(recorded(), (std::vector<fs::path>{msiexec_, "/i", installer}));
  EXPECT_TRUE(logged("Java not found. Attempting to run included installer: " + base::path_text(installer)));
  EXPECT_TRUE(logged("Java is ready for NeoForge installation."));
}

TEST_F(JavaInstallerTest, ExeRunsDirectlyAndFailureCodes) {
  write_script(pack() / "jre-installer.exe", 1603);
  ScopedEnv path("PATH", path_env().c_str());
  EXPECT_EQ(run(request()).message, "Java installer failed. Please install Java manually and retry.");
  EXPECT_EQ(recorded(), std::vector<fs::path>{extracted("jre-installer.exe")});

  reset_events();
  write_script(pack() / "jre-installer.exe", 0);
  fake_.java = [](std::string_view) { return std::string(); };
  EXPECT_EQ(run(request()).message,
            "Java still not available after installation. Please install Java and try again.");
}

// A bundled installer whose path has spaces and letters beyond ASCII is
// started as that one program, and msiexec is handed that path as one argument.
TEST_F(JavaInstallerTest, InstallerPathsWithSpacesAndAccentsStayOneArgument) {
  const fs::path folder = base::path_from_utf8("Java f\xC3\xBCr Spieler");
  write_script(pack() / folder / base::path_from_utf8("jre install\xC3\xA9r.exe"), 0);
  ScopedEnv path("PATH", path_env().c_str());
  auto exe = run(request());
  ASSERT_TRUE(exe.success) << exe.message;
  EXPECT_EQ(recorded(),
            std::vector<fs::path>{extracted(folder / base::path_from_utf8("jre install\xC3\xA9r.exe"))});

  fs::remove_all(pack() / folder);
  fs::remove(installed_);
  reset_events();
  write_file(pack() / folder / "Temurin 21.msi", "msi");
  auto msi = run(request());
  ASSERT_TRUE(msi.success) << msi.message;
  EXPECT_EQ(recorded(), (std::vector<fs::path>{msiexec_, "/i", extracted(folder / "Temurin 21.msi")}));
}

TEST_F(JavaInstallerTest, CancelDuringInstallerTakesEffectBeforeStep4) {
  write_script(pack() / "jre-installer.exe", 0);
  fake_.java = [this](std::string_view) {
    if (fs::exists(installed_)) return std::string("/opt/java/bin/java");
    token_.cancel();  // the player cancels while the installer is about to run
    return std::string();
  };
  auto result = run(request());
  EXPECT_EQ(result, (records::OperationResult{false, "Cancelled by user", false, true}));
  EXPECT_TRUE(fs::exists(installed_));
  EXPECT_TRUE(logged("Java is ready for NeoForge installation."));
  EXPECT_EQ(texts("step").back(), "3:Extract Archive");
}

// A game folder whose name has letters beyond ASCII: the install, its backups,
// snapshots and log, and a switch to vanilla and back, all use that folder.
TEST_F(InstallStepsTest, GameFolderWithLettersBeyondAscii) {
  const fs::path folder = scratch_.path() / base::path_from_utf8(
                                                "Gr\xC3\xBC\xC3\x9F"
                                                "e \xD0\x96 \xE4\xB8\x96 .minecraft");
  write_file(folder / "mods/old.jar", "old");
  write_file(folder / "options.txt", "player options");
  auto r = request();
  r.settings.minecraft_dir = base::path_text(folder);
  const auto result = run(r);
  ASSERT_TRUE(result.success) << result.message;
  EXPECT_EQ(read_file(folder / "mods/a.jar"), std::string(10, 'a'));
  EXPECT_EQ(read_file(folder / ".ziduravadurer-backups/player-files/20250307_140509/mods/old.jar"), "old");
  EXPECT_EQ(read_file(folder / ".ziduravadurer-backups/player-files/20250307_140509/options.txt"),
            "player options");
  EXPECT_TRUE(
      logged("Backed up options.txt -> " + base::path_text(folder / "options.txt_backup_20250307_140509")));
  EXPECT_EQ(read_file(folder / ".ziduravadurer-backups/vanilla-latest/options.txt"), "player options");
  EXPECT_EQ(settings::read_installed_version(folder), "1.4.0");
  EXPECT_TRUE(fs::is_regular_file(folder / "ziduravadurer_logs/install_20250307_140509.log"));
  EXPECT_FALSE(fs::exists(folder / "ziduravadurer_install.lock"));

  auto vanilla = perform_mode_switch(base::path_text(folder), "vanilla");
  ASSERT_TRUE(vanilla.ok()) << vanilla.error();
  EXPECT_EQ(vanilla->mc_dir, base::path_text(folder));
  EXPECT_EQ(read_file(folder / "options.txt"), "player options");
  EXPECT_EQ(read_file(folder / "mods/old.jar"), "old");
  EXPECT_FALSE(fs::exists(folder / "mods/a.jar"));
  ASSERT_TRUE(perform_mode_switch(base::path_text(folder), "ziduravadurer").ok());
  EXPECT_EQ(read_file(folder / "mods/a.jar"), std::string(10, 'a'));
  EXPECT_EQ(read_file(folder / "options.txt"), "pack options");
}

TEST_F(InstallStepsTest, CleanupKeepsOtherLiveRunFolders) {
  const auto root = zr::settings::work_root_dir();
  const auto live = root / "run_20990101_000000";
  const auto stale = root / "run_20200101_000000";
  write_file(live / "modpack.zip", "another process");
  write_file(stale / "modpack.zip", "left behind");
  ASSERT_TRUE(testing::age_folder(stale, std::chrono::hours(48)));
  ASSERT_TRUE(run(request()).success);
  EXPECT_TRUE(fs::exists(live / "modpack.zip"));
  EXPECT_FALSE(fs::exists(stale));
  fs::remove_all(live);
  reset_events();
  ASSERT_TRUE(run(request()).success);
  EXPECT_FALSE(fs::exists(root));
}

#ifdef _WIN32
// A running program holds the player's mods folder open (a console whose
// current folder it is; the game holding a mod open stops the same rename on
// Windows, though not under wine): the folder cannot be moved, so the install
// stops at its backup with nothing moved or deleted, and runs once the folder
// is let go.
TEST_F(InstallStepsTest, WindowsFolderInUseStopsTheInstallWithNothingMoved) {
  write_file(game() / "mods/sub/deep.jar", "deep");
  write_file(game() / "config/player.toml", "player config");
  testing::HeldOpen held(game() / "mods");
  ASSERT_TRUE(held.ok());
  const auto stopped = run(request());
  EXPECT_FALSE(stopped.success);
  EXPECT_EQ(stopped.message.rfind("Failed to back up mods: ", 0), 0u) << stopped.message;
  EXPECT_EQ(read_file(game() / "mods/old.jar"), "old");
  EXPECT_EQ(read_file(game() / "mods/sub/deep.jar"), "deep");
  EXPECT_EQ(read_file(game() / "config/player.toml"), "player config");
  EXPECT_FALSE(fs::exists(game() / "mods_backup_20250307_140509"));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
  held.close();
  reset_events();
  const auto ran = run(request());
  ASSERT_TRUE(ran.success) << ran.message;
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/mods/old.jar"), "old");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/mods/sub/deep.jar"),
            "deep");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/config/player.toml"),
            "player config");
  EXPECT_EQ(read_file(game() / "mods/a.jar"), std::string(10, 'a'));
}

// Another program holds the player's options.txt open: the pack's options
// cannot replace it, so the run fails at that step with the player's file
// unchanged and kept in the backups too, no temporary left beside it, and the
// next run, once it is let go, finishes.
TEST_F(InstallStepsTest, WindowsOptionsInUseAreKeptAndTheNextRunFinishes) {
  write_file(game() / "options.txt", "player options");
  testing::HeldOpen held(game() / "options.txt");
  ASSERT_TRUE(held.ok());
  const auto stopped = run(request());
  EXPECT_EQ(stopped.message, "Failed to write options.txt");
  EXPECT_EQ(read_file(game() / "options.txt"), "player options");
  EXPECT_EQ(read_file(game() / "options.txt_backup_20250307_140509"), "player options");
  for (const auto& entry : fs::directory_iterator(game()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  EXPECT_EQ(settings::read_installed_version(game()), "1.3.2");
  held.close();
  reset_events();
  const auto ran = run(request());
  ASSERT_TRUE(ran.success) << ran.message;
  EXPECT_EQ(read_file(game() / "options.txt"), "pack options");
  EXPECT_EQ(settings::read_installed_version(game()), "1.4.0");
}
#endif

}  // namespace
}  // namespace zr::engine
