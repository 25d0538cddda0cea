#include "installer/engine/mode_switch.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "installer/engine/backups.h"
#include "installer/settings/validation.h"
#include "platform/process.h"
#ifdef _WIN32
#include "base/text.h"
#include "platform/file_lock.h"
#endif
#include "tests/engine/engine_child.h"
#include "tests/engine/held_open.h"
#include "tests/run/run_fixture.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using run::testing::RunTest;
using zr::testing::read_file;
using zr::testing::write_file;

#ifdef _WIN32
// The role "hold-lock <file>": takes the file's lock through the platform
// (LockFileEx), says so by creating <file>.held, and keeps it until killed; 3
// when the lock is not taken.
int hold_lock(const zr::testing::RoleCall& call) {
  if (call.arguments.empty()) return 2;
  const fs::path file = base::path_from_utf8(call.arguments[0]);
  auto lock = platform::lock_file(file);
  if (lock.outcome != platform::LockAttempt::Outcome::taken) return 3;
  write_file(fs::path(file.native() + L".held"), "");
  std::this_thread::sleep_for(std::chrono::minutes(10));
  return 0;
}
[[maybe_unused]] const bool kHoldLockRole = zr::testing::add_role({"hold-lock", hold_lock});
#endif

class ModeSwitchTest : public RunTest {
 protected:
  // A game folder in modpack mode with both snapshots, as after an install.
  void SetUp() override {
    write_file(game() / "mods/pack.jar", "modded jar");
    write_file(game() / "config/pack.toml", "modded config");
    write_file(game() / "options.txt", "modded options");
    write_file(game() / "veldrastanversion.qzv", "1.4.2");
    write_file(game() / "saves/world/level.dat", "world");
    write_file(game() / "veldrastanvanilla.txt", "0\n");
    write_file(vanilla() / "options.txt", "vanilla options");
    write_file(vanilla() / "servers.dat", "vanilla servers");
    write_file(modded() / "mods/pack.jar", "modded jar");
  }
  fs::path backups() const { return game() / ".ziduravadurer-backups"; }
  fs::path vanilla() const { return backups() / "vanilla-latest"; }
  fs::path modded() const { return backups() / "ziduravadurer-latest"; }
  bool staging_left() const {
    for (const auto& entry : fs::directory_iterator(backups())) {
      if (entry.path().filename().string().rfind(".swap-stage-", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(ModeSwitchTest, RoundTripKeepsBothSnapshots) {
  auto to_vanilla = perform_mode_switch(game().string(), " Vanilla ");
  ASSERT_TRUE(to_vanilla.ok()) << to_vanilla.error();
  EXPECT_EQ(to_vanilla.value(),
            (records::ModeSwitchResult{game().string(), true, "Switched to Vanilla files."}));
  EXPECT_EQ(read_file(game() / "options.txt"), "vanilla options");
  EXPECT_EQ(read_file(game() / "servers.dat"), "vanilla servers");
  EXPECT_FALSE(fs::exists(game() / "mods"));
  EXPECT_FALSE(fs::exists(game() / "veldrastanversion.qzv"));
  EXPECT_EQ(read_file(game() / "saves/world/level.dat"), "world");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "1\n");
  EXPECT_EQ(read_file(modded() / "config/pack.toml"), "modded config");
  EXPECT_EQ(read_file(modded() / "veldrastanversion.qzv"), "1.4.2");
  EXPECT_EQ(read_file(vanilla() / "options.txt"), "vanilla options");
  EXPECT_FALSE(staging_left());

  auto state = read_mode_state(game().string());
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state.value(), (records::ModeState{game().string(), true, true, true}));

  auto back = perform_mode_switch(game().string(), "ZiduravaduRER");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->message, "Switched to Veldrastan files.");
  EXPECT_FALSE(back->is_vanilla_mode);
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_FALSE(fs::exists(game() / "servers.dat"));
  EXPECT_EQ(read_file(vanilla() / "servers.dat"), "vanilla servers");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "0\n");
  EXPECT_FALSE(staging_left());
}

TEST_F(ModeSwitchTest, SameModeChangesNothing) {
  auto again = perform_mode_switch(game().string(), "ziduravadurer");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->message, "Switched to Veldrastan files.");
  // The modpack snapshot was not replaced by the folder's files, nor the folder by it.
  EXPECT_FALSE(fs::exists(modded() / "options.txt"));
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_EQ(read_file(vanilla() / "options.txt"), "vanilla options");
}

TEST_F(ModeSwitchTest, TargetWords) {
  struct Row {
    const char* word;
    const char* error;
  };
  fs::remove_all(modded());
  const Row rows[] = {
      {"modded", "Unsupported mode target."},
      {"", "Unsupported mode target."},
      {"VANILLA ", nullptr},
  };
  for (const auto& row : rows) {
    auto result = perform_mode_switch(game().string(), row.word);
    if (row.error) {
      EXPECT_EQ(result.error(), row.error) << row.word;
    } else {
      EXPECT_TRUE(result.ok()) << row.word;
    }
  }
  // Now in vanilla mode with the modpack snapshot rebuilt: the older word still selects it.
  EXPECT_TRUE(perform_mode_switch(game().string(), "zorurerir").ok());
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
}

TEST_F(ModeSwitchTest, MissingSnapshotsAndBadFolder) {
  // The snapshot is looked for before the marker: a marker that already names
  // the target is no success without it.
  fs::remove_all(modded());
  EXPECT_EQ(perform_mode_switch(game().string(), "ziduravadurer").error(),
            "No Veldrastan snapshot found yet. Complete Setup once first.");
  write_file(modded() / "mods/pack.jar", "modded jar");
  fs::remove_all(vanilla());
  EXPECT_EQ(perform_mode_switch(game().string(), "vanilla").error(),
            "No Vanilla snapshot found yet. Run Setup once first.");
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  write_file(game() / "veldrastanvanilla.txt", "1\n");
  fs::remove_all(modded());
  EXPECT_EQ(perform_mode_switch(game().string(), "ziduravadurer").error(),
            "No Veldrastan snapshot found yet. Complete Setup once first.");
  EXPECT_FALSE(perform_mode_switch("  ", "vanilla").ok());
  EXPECT_FALSE(read_mode_state("").ok());
}

TEST_F(ModeSwitchTest, FailedMarkerWriteRollsBackByRenames) {
  // A folder where the marker must go: the target's entries are copied in,
  // then the marker cannot be written.
  fs::remove(game() / "veldrastanvanilla.txt");
  fs::create_directories(game() / "veldrastanvanilla.txt");
  write_file(modded() / "mods/older.jar", "the modpack snapshot before the switch");
  auto result = perform_mode_switch(game().string(), "vanilla");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "config/pack.toml"), "modded config");
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_EQ(read_file(game() / "veldrastanversion.qzv"), "1.4.2");
  EXPECT_FALSE(fs::exists(game() / "servers.dat"));  // the target's copy is gone again
  // The other snapshot is back as it was, not rebuilt.
  EXPECT_EQ(read_file(modded() / "mods/older.jar"), "the modpack snapshot before the switch");
  EXPECT_FALSE(fs::exists(modded() / "options.txt"));
  EXPECT_EQ(read_file(vanilla() / "options.txt"), "vanilla options");
  EXPECT_FALSE(staging_left());
}

// A switch killed while the entries were in the staging folder (an older
// program kept no journal): the folder still counts as a game folder, and the
// next get_mode_state puts every entry back.
TEST_F(ModeSwitchTest, EntriesLeftInAStagingFolderAreRecovered) {
  const auto staged = backups() / ".swap-stage-20240101_000000/current";
  for (const char* name : {"mods", "config", "options.txt", "veldrastanversion.qzv"}) {
    fs::create_directories(staged);
    fs::rename(game() / name, staged / name);
  }
  ASSERT_TRUE(settings::require_minecraft_dir(game().string()).ok());
  auto state = read_mode_state(game().string());
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_FALSE(state->is_vanilla_mode);
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "config/pack.toml"), "modded config");
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_FALSE(staging_left());
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_EQ(read_file(modded() / "options.txt"), "modded options");
}

// After an uninstall (or an install cut off midway) the folder holds neither
// mode's files: they go to backups, and the other snapshot is kept as it was.
TEST_F(ModeSwitchTest, FolderOfNeitherModeKeepsTheOtherSnapshot) {
  fs::remove_all(game() / "mods");
  fs::remove_all(game() / "config");
  write_file(game() / "options.txt", "left by the uninstall");
  write_file(modded() / "options.txt", "modded options");
  write_file(backups() / "install-in-progress.json", "{}");
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "vanilla options");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/options.txt"),
            "left by the uninstall");
  EXPECT_EQ(read_file(modded() / "options.txt"), "modded options");
  EXPECT_EQ(read_file(modded() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "1\n");
  EXPECT_FALSE(fs::exists(backups() / "install-in-progress.json"));
  // From here the folder is a snapshot again and switches as usual.
  ASSERT_TRUE(perform_mode_switch(game().string(), "ziduravadurer").ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_EQ(read_file(vanilla() / "options.txt"), "vanilla options");
}

// A first install cut right after its vanilla snapshot (killed, or the disk
// full on its journal) leaves the player's own files, that snapshot, and no
// marker: neither switch may file those files as the modpack.
TEST_F(RunTest, FolderNoInstallCompletedNeverBecomesTheModpack) {
  write_file(game() / "mods/player.jar", "player mod");
  write_file(game() / "options.txt", "player options");
  const fs::path vanilla = game() / ".ziduravadurer-backups/vanilla-latest";
  write_file(vanilla / "mods/player.jar", "player mod");
  write_file(vanilla / "options.txt", "player options");
  const fs::path modded = game() / ".ziduravadurer-backups/ziduravadurer-latest";

  EXPECT_EQ(perform_mode_switch(game().string(), "ziduravadurer").error(),
            "No Veldrastan snapshot found yet. Complete Setup once first.");
  auto to_vanilla = perform_mode_switch(game().string(), "vanilla");
  ASSERT_TRUE(to_vanilla.ok()) << to_vanilla.error();
  EXPECT_FALSE(fs::exists(modded));
  EXPECT_EQ(read_file(game() / "mods/player.jar"), "player mod");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/options.txt"),
            "player options");
  EXPECT_EQ(perform_mode_switch(game().string(), "ziduravadurer").error(),
            "No Veldrastan snapshot found yet. Complete Setup once first.");
  EXPECT_EQ(read_file(game() / "options.txt"), "player options");
  auto state = read_mode_state(game().string());
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_FALSE(state->has_ziduravadurer_snapshot);

  // A marker lost after a completed install: the snapshot is put in place,
  // not answered as already there.
  write_file(modded / "mods/pack.jar", "modded jar");
  fs::remove(game() / "veldrastanvanilla.txt");
  auto to_modded = perform_mode_switch(game().string(), "ziduravadurer");
  ASSERT_TRUE(to_modded.ok()) << to_modded.error();
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_FALSE(fs::exists(game() / "mods/player.jar"));
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "0\n");
}

#ifndef _WIN32
// Links in a managed folder travel as links, in the snapshot and back (the
// Windows build's library cannot make links).
TEST_F(ModeSwitchTest, LinksInManagedFoldersStayLinks) {
  write_file(scratch_ / "elsewhere/huge.cfg", "not ours");
  fs::create_symlink(scratch_ / "elsewhere/huge.cfg", game() / "config/linked.cfg");
  fs::create_directory_symlink(scratch_ / "elsewhere", game() / "config/linked-dir");
  fs::create_symlink(scratch_ / "gone", vanilla() / "dangling-is-no-entry");
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_TRUE(fs::is_symlink(modded() / "config/linked.cfg"));
  EXPECT_TRUE(fs::is_symlink(modded() / "config/linked-dir"));
  ASSERT_TRUE(perform_mode_switch(game().string(), "ziduravadurer").ok());
  EXPECT_EQ(fs::read_symlink(game() / "config/linked-dir"), scratch_ / "elsewhere");
  EXPECT_EQ(read_file(game() / "config/linked.cfg"), "not ours");
  EXPECT_EQ(read_file(scratch_ / "elsewhere/huge.cfg"), "not ours");
}
#endif

// Another process's run holds the folder's lock: the switch waits its turn.
TEST_F(ModeSwitchTest, RefusedWhileAnotherProcessHoldsTheLock) {
  const auto lock = game() / "ziduravadurer_install.lock";
  write_file(lock, "");
#ifdef _WIN32
  // The test program as the holder: it takes the lock through the platform
  // (LockFileEx) and says so by a file beside it.
  auto holder = testing::start_in_role("hold-lock", {base::path_text(lock)});
  ASSERT_TRUE(holder.ok()) << holder.error();
  const fs::path held = lock.native() + L".held";
  for (int i = 0; i < 3000 && !fs::exists(held); ++i) {
    auto ended = holder->poll();
    ASSERT_TRUE(ended.ok() && !ended.value()) << "the holder ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(held));
#else
  // One process holds the lock (the shell, then its sleep), so once it is
  // reaped nothing holds the descriptor any more.
  platform::ProcessOptions own_group;
  own_group.new_session = true;
  auto holder = platform::ChildProcess::start(
      {"sh", "-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", lock.string()}, own_group);
  ASSERT_TRUE(holder.ok());
  while (zr::testing::run_program({"flock", "-n", lock.string(), "true"}) != 1) {  // 1: held by the holder
  }
#endif
  EXPECT_EQ(perform_mode_switch(game().string(), "vanilla").error(),
            "Another operation seems to be running (lock file present). Please try again later.");
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
#ifdef _WIN32
  ASSERT_TRUE(holder->kill().ok());
#else
  ASSERT_EQ(::kill(-holder->pid(), SIGKILL), 0);
#endif
  ASSERT_TRUE(holder->wait().ok());
  EXPECT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_FALSE(fs::exists(lock));
}

#ifdef _WIN32
// A running program holds the config folder open: Windows refuses to move it,
// so the switch puts back what it had moved (mods goes first) and fails; both
// snapshots stay whole, and the switch runs once the folder is let go.
TEST_F(ModeSwitchTest, WindowsEntryInUseRollsTheSwitchBack) {
  testing::HeldOpen held(game() / "config");
  ASSERT_TRUE(held.ok());
  const auto refused = perform_mode_switch(game().string(), "vanilla");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("Failed preparing config for mode switch: ", 0), 0u) << refused.error();
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "config/pack.toml"), "modded config");
  EXPECT_EQ(read_file(game() / "options.txt"), "modded options");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "0\n");
  EXPECT_EQ(read_file(vanilla() / "options.txt"), "vanilla options");
  EXPECT_EQ(read_file(modded() / "mods/pack.jar"), "modded jar");
  EXPECT_FALSE(staging_left());
  held.close();
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "vanilla options");
  EXPECT_EQ(read_file(modded() / "config/pack.toml"), "modded config");
  ASSERT_TRUE(perform_mode_switch(game().string(), "ziduravadurer").ok());
  EXPECT_EQ(read_file(game() / "config/pack.toml"), "modded config");
}
#endif

TEST_F(ModeSwitchTest, SecondSwitchInSameSecondGetsItsOwnStagingFolder) {
  // A staging folder left by an earlier failed switch in this very second.
  const auto leftover = backups() / ".swap-stage-20250307_140509/current/mods/old.jar";
  write_file(leftover, "kept for the player");
  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_EQ(read_file(leftover), "kept for the player");
  EXPECT_FALSE(fs::exists(modded() / "mods/old.jar"));
  EXPECT_FALSE(fs::exists(backups() / ".swap-stage-20250307_140509-2"));
}

TEST_F(RunTest, ModeStateAdoptsOlderBackupsFolder) {
  write_file(game() / "options.txt", "o");
  fs::create_directories(game() / ".zorurerir-backups/vanilla-latest");
  fs::create_directories(game() / ".zorurerir-backups/zorurerir-latest");
  auto state = read_mode_state(game().string());
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_TRUE(state->has_vanilla_snapshot);
  EXPECT_TRUE(state->has_ziduravadurer_snapshot);
  EXPECT_FALSE(state->is_vanilla_mode);
  EXPECT_TRUE(fs::is_directory(game() / ".ziduravadurer-backups/ziduravadurer-latest"));
}

}  // namespace
}  // namespace zr::engine

namespace zr::engine {
namespace {

#ifndef _WIN32
// The backups folder on another volume (a link to /dev/shm): the entries leave
// the game folder by copy and delete instead of a rename, and nothing is lost.
TEST_F(ModeSwitchTest, BackupsOnAnotherVolume) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  zr::testing::ScratchDir unused;  // a unique name for the folder on /dev/shm
  const auto other_volume =
      shm / ("zr-engine-" + unused.path().filename().string() + std::to_string(::getpid()));
  fs::create_directories(other_volume);
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } remove_later{other_volume};
  fs::copy(backups(), other_volume / "backups", fs::copy_options::recursive);
  fs::remove_all(backups());
  fs::create_directory_symlink(other_volume / "backups", backups());

  ASSERT_TRUE(perform_mode_switch(game().string(), "vanilla").ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "vanilla options");
  EXPECT_EQ(read_file(other_volume / "backups/ziduravadurer-latest/mods/pack.jar"), "modded jar");
  EXPECT_FALSE(fs::exists(game() / "mods"));
  ASSERT_TRUE(perform_mode_switch(game().string(), "ziduravadurer").ok());
  EXPECT_EQ(read_file(game() / "mods/pack.jar"), "modded jar");
  EXPECT_EQ(read_file(game() / "config/pack.toml"), "modded config");
}
#endif

}  // namespace
}  // namespace zr::engine
