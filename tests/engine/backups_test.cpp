/*
 * These tests pin down what the backup code leaves on disk and what it reports to the user. The
 * marker and folder-adoption tests call plain functions on a scratch folder, while the step tests
 * run against a game folder and read back the recorded events and log lines. The fixture's clock
 * stands still unless a test moves it, so the stamp in a backup's name is exact. A stamped backup
 * moves a folder out of the game folder, whereas the snapshot copies and leaves its source in
 * place.
 */
#include "installer/engine/backups.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "installer/run/reporting.h"
#include "installer/settings/version_marker.h"
#include "tests/run/run_fixture.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#endif

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using run::testing::RunTest;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Only the single character 1 with optional white space around it means vanilla. "01", "true" and
// a 1 followed by a stray byte all read as false, and so does an empty file.
TEST(ModeMarker, ReadingRule) {
  struct Row {
    const char* content;
    bool vanilla;
  };
  const Row rows[] = {{"1\n", true},   {"  1 \r\n", true}, {"\n1", true},  {"1", true},     {"01", false},
                      {"true", false}, {"", false},        {"0\n", false}, {"1\xff", false}};
  for (const auto& row : rows) {
    // A new folder for each row keeps one row's marker from being read by the next.
    ScratchDir dir;
    write_file(dir / "veldrastanvanilla.txt", row.content);
    EXPECT_EQ(read_mode_marker(dir.path()), row.vanilla) << row.content;
  }
  ScratchDir missing;
  EXPECT_FALSE(read_mode_marker(missing.path()));
  // A folder under the marker's name exists but cannot be read as a file, and this must give false
  // just as a missing marker does.
  fs::create_directories(missing / "veldrastanvanilla.txt");
  EXPECT_FALSE(read_mode_marker(missing.path()));
}

// Reading is not free of side effects: when only the older name exists, its value is used and the
// file under that name is gone afterwards. Writing creates missing parent folders, replaces an
// earlier value, and stores the digit plus a newline.
TEST(ModeMarker, WritesTwoBytesAndAdoptsOlderName) {
  ScratchDir dir;
  write_file(dir / "tolvarvanilla.txt", "1\n");
  EXPECT_TRUE(read_mode_marker(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "tolvarvanilla.txt"));
  ASSERT_TRUE(write_mode_marker(dir / "new/game", false).ok());
  EXPECT_EQ(read_file(dir / "new/game/veldrastanvanilla.txt"), "0\n");
  ASSERT_TRUE(write_mode_marker(dir / "new/game", true).ok());
  EXPECT_EQ(read_file(dir / "new/game/veldrastanvanilla.txt"), "1\n");
  // A folder in the marker's place makes the write fail, and the caller gets an error instead of a
  // silent success.
  fs::create_directories(dir / "blocked/veldrastanvanilla.txt");
  EXPECT_FALSE(write_mode_marker(dir / "blocked", true).ok());
  // A writer killed before its rename left its temporary file: the next write removes it.
  write_file(dir / "new/game/veldrastanvanilla.txt.1f0003.tmp", "1");
  ASSERT_TRUE(write_mode_marker(dir / "new/game", false).ok());
  EXPECT_FALSE(fs::exists(dir / "new/game/veldrastanvanilla.txt.1f0003.tmp"));
  EXPECT_EQ(read_file(dir / "new/game/veldrastanvanilla.txt"), "0\n");
}

// Asking for the path is what triggers the adoption, so the call on the left of each comparison
// must come before the check of the disk. Both levels change name: the backups folder itself and
// the snapshot folder inside it.
TEST(BackupsDir, AdoptsOlderFolderOnlyWhenCurrentIsMissing) {
  ScratchDir dir;
  fs::create_directories(dir / ".zorurerir-backups/zorurerir-latest");
  EXPECT_EQ(run::backups_dir(dir.path()), dir / ".ziduravadurer-backups");
  EXPECT_TRUE(fs::is_directory(dir / ".ziduravadurer-backups"));
  EXPECT_EQ(run::modded_snapshot_dir(dir.path()), dir / ".ziduravadurer-backups/ziduravadurer-latest");
  EXPECT_TRUE(fs::is_directory(dir / ".ziduravadurer-backups/ziduravadurer-latest"));

  // With both folders present nothing is merged or removed, so older backups stay where they are.
  ScratchDir both;
  fs::create_directories(both / ".zorurerir-backups");
  fs::create_directories(both / ".ziduravadurer-backups");
  run::backups_dir(both.path());
  EXPECT_TRUE(fs::is_directory(both / ".zorurerir-backups"));
  ScratchDir none;
  // With neither folder present the call only works out a path. It must not create an empty
  // backups folder as a side effect.
  run::backups_dir(none.path());
  EXPECT_FALSE(fs::exists(none / ".ziduravadurer-backups"));
}

TEST(Snapshot, CopiesManagedEntriesWhole) {
  ScratchDir dir;
  const auto game = dir / "game";
  write_file(game / "mods/a.jar", "A");
  write_file(game / "config/sub/b.cfg", "B");
  write_file(game / "options.txt", "o");
  write_file(game / "saves/world/level.dat", "keep out");
  const auto snap = dir / "snap";
  // A file left by an earlier snapshot must go, since the result has to mirror the game folder as
  // it is now and not pile up old content.
  write_file(snap / "stale.txt", "old");
  ASSERT_TRUE(refresh_snapshot(game, snap).ok());
  EXPECT_EQ(read_file(snap / "mods/a.jar"), "A");
  EXPECT_EQ(read_file(snap / "config/sub/b.cfg"), "B");
  EXPECT_EQ(read_file(snap / "options.txt"), "o");
  EXPECT_FALSE(fs::exists(snap / "stale.txt"));
  EXPECT_FALSE(fs::exists(snap / "saves"));
  // The game folder here has no servers.dat. A managed entry that is absent is passed over and
  // does not fail the snapshot.
  EXPECT_FALSE(fs::exists(snap / "servers.dat"));
  EXPECT_EQ(read_file(game / "mods/a.jar"), "A");  // the game folder is only read
}

// An empty game folder is a normal first install, so the step succeeds without a log line or any
// event for a single folder.
TEST_F(RunTest, BackupWithNoFoldersSendsOnlyStartAndEnd) {
  auto ctx = make_context();
  fs::create_directories(game());
  run::begin_step(*ctx, 4, "Backup Existing Folders");
  ASSERT_TRUE(step_backup_existing_folders(*ctx).ok());
  EXPECT_EQ(texts("progress"),
            (std::vector<std::string>{"4:Backing up existing folders...", "4:Backup complete."}));
  EXPECT_TRUE(events()[1]["stepProgress"].is_null());
}

TEST_F(RunTest, BackupMovesPresentFoldersWithByteProgress) {
  auto ctx = make_context();
  write_file(game() / "mods/a.jar", std::string(300, 'x'));
  // The name is one the step looks for, but a plain file under it is neither moved nor counted in
  // the byte total.
  write_file(game() / "kubejs", "a file, not a folder");
  run::begin_step(*ctx, 4, "Backup Existing Folders");
  ASSERT_TRUE(step_backup_existing_folders(*ctx).ok());
  // The stamp is the fixture clock's standing time, 14:05:09 on 7 March 2025.
  const auto backup = game() / "mods_backup_20250307_140509";
  EXPECT_EQ(read_file(backup / "a.jar"), std::string(300, 'x'));
  EXPECT_FALSE(fs::exists(game() / "mods"));
  EXPECT_TRUE(fs::is_regular_file(game() / "kubejs"));
  EXPECT_EQ(logs(), std::vector<std::string>{"Backed up mods -> " + backup.string()});
  int per_folder = 0;
  for (const auto& e : events()) {
    // Only the per-folder events carry bytesTotal, which keeps the start and end events out of the
    // count.
    if (e["kind"] == "progress" && e.contains("bytesTotal")) {
      ++per_folder;
      EXPECT_EQ(e["stepProgress"], 100);
      EXPECT_EQ(e["bytesTotal"], 300);
    }
  }
  // Six events for one moved folder: absent folders and the kubejs file are reported too. The 300
  // bytes of mods are the whole total, so each event already stands at 100 percent.
  EXPECT_EQ(per_folder, 6);
}

TEST_F(RunTest, BackupStopsAtCancelBeforeNextFolder) {
  auto ctx = make_context();
  write_file(game() / "mods/a", "1");
  write_file(game() / "config/b", "2");
  // The token is cancelled before the step starts, so the check has to come ahead of the first
  // move. Otherwise mods would already be gone from its place.
  token_.cancel();
  auto result = step_backup_existing_folders(*ctx);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), run::RunError::cancelled());
  EXPECT_TRUE(fs::exists(game() / "mods/a"));
}

// Moves the clock one second on every event, so each folder's move sees a new second.
class TickingHost : public zr::testing::FakeHost {
 public:
  // The clock is held by reference, so it must outlive the host and be the same one the step reads
  // its stamp from.
  explicit TickingHost(platform::FixedClock& clock) : clock_(clock) {}
  void emit(std::string_view event, std::string payload) override {
    // The clock moves before the event is passed on, so code that runs after the emit sees the
    // later second.
    clock_.advance(std::chrono::seconds(1));
    FakeHost::emit(event, std::move(payload));
  }

 private:
  platform::FixedClock& clock_;
};

TEST_F(RunTest, BackupAcrossSecondsUsesNewStamps) {
  TickingHost ticking(clock_);
  records::InstallerSettings settings;
  settings.minecraft_dir = game().string();
  // The context is built by hand here because the ticking host has to receive the events, log
  // lines included, for the clock to move during the step.
  run::RunContext ctx(ticking, records::InstallAction::install, settings, token_);
  write_file(game() / "mods/a", "1");
  write_file(game() / "config/b", "2");
  ASSERT_TRUE(step_backup_existing_folders(ctx).ok());
  // Start event (+1 s), then mods is moved at 14:05:10; its log line and event
  // and the two empty folders' events take the clock to 14:05:14 for config.
  EXPECT_TRUE(fs::exists(game() / "mods_backup_20250307_140510"));
  // From 14:05:10 the count is one second for the log line, one for the mods event and two for the
  // absent folders, which gives 14:05:14. A stamp taken once for the whole step would fail here.
  EXPECT_TRUE(fs::exists(game() / "config_backup_20250307_140514"));
}

// Whatever already holds the stamped name, the older content stays as it was
// and the new backup gets a folder of its own.
TEST_F(RunTest, BackupNeverLandsInAnExistingEntry) {
  const fs::path outside = scratch_.path() / "outside";
  // Each case pairs a label with a function that plants something under the exact name the backup
  // would take.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"older backup", [](const fs::path& p) { write_file(p / "a.jar", "older"); }},
      {"file", [](const fs::path& p) { write_file(p, "a file"); }},
#ifndef _WIN32  // the Windows build's library cannot make links
      {"link to a folder outside",
       [&](const fs::path& p) {
         fs::create_directories(outside);
         fs::create_directory_symlink(outside, p);
       }},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(scratch_.path() / "gone", p); }},
#endif
  };
  for (const auto& [label, plant] : cases) {
    SCOPED_TRACE(label);
    // Removing the game folder deletes a planted link but not what it points to, so the outside
    // folder needs a removal of its own.
    fs::remove_all(game());
    fs::remove_all(outside);
    auto ctx = make_context();
    write_file(game() / "mods/a.jar", "newer");
    const auto taken = game() / "mods_backup_20250307_140509";
    plant(taken);
    const auto result = step_backup_existing_folders(*ctx);
    EXPECT_TRUE(result.ok()) << result.error().message;
    EXPECT_FALSE(fs::exists(game() / "mods"));
    // The taken name gets the suffix -2, and the moved folder's content lies directly below it.
    const auto fresh = game() / "mods_backup_20250307_140509-2/a.jar";
    // The test for a regular file comes first so that a missing backup is not read.
    EXPECT_TRUE(fs::is_regular_file(fresh) && read_file(fresh) == "newer");
    if (label == "older backup") {
      EXPECT_EQ(read_file(taken / "a.jar"), "older");
    } else if (label == "file") {
      EXPECT_EQ(read_file(taken), "a file");
    } else {
      // is_symlink looks at the link itself and so also holds for the dangling one, for which
      // fs::exists would answer false.
      EXPECT_TRUE(fs::is_symlink(taken));
    }
    // The folder exists only in the case that links to it. If it is still empty, the move did not
    // go through the link.
    if (fs::exists(outside)) {
      EXPECT_TRUE(fs::is_empty(outside));
    }
  }
}

// Without a known online version the existing version marker keeps its text and no log line claims
// a write. The snapshot and the mode marker, here 0 for modded, are still made.
TEST_F(RunTest, WriteVersionStepWithoutOnlineVersionStillSnapshots) {
  auto ctx = make_context();
  write_file(game() / "mods/a.jar", "A");
  write_file(game() / "veldrastanversion.qzv", "1.0.0");
  ASSERT_TRUE(step_write_installed_version(*ctx).ok());
  EXPECT_EQ(read_file(game() / "veldrastanversion.qzv"), "1.0.0");
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/ziduravadurer-latest/mods/a.jar"), "A");
  EXPECT_EQ(read_file(game() / "veldrastanvanilla.txt"), "0\n");
  EXPECT_EQ(logs(), std::vector<std::string>{"Updated Veldrastan snapshot from current files."});
  EXPECT_EQ(texts("progress"), std::vector<std::string>{"8:Version marker written."});
}

// The snapshot must carry the new version too, so the marker has to be written before the copy is
// taken. In the other order the second check would find no version there.
TEST_F(RunTest, WriteVersionStepWritesMarkerBeforeSnapshot) {
  auto ctx = make_context();
  ctx->online_version = "1.4.2";
  ASSERT_TRUE(step_write_installed_version(*ctx).ok());
  EXPECT_EQ(settings::read_installed_version(game()), "1.4.2");
  EXPECT_EQ(settings::read_installed_version(game() / ".ziduravadurer-backups/ziduravadurer-latest"),
            "1.4.2");
  EXPECT_EQ(logs().front(), "Wrote veldrastanversion.qzv = 1.4.2");
}

#ifndef _WIN32
// The run journal and the markers on a full disk: the text says so and names
// the file and its folder.
TEST_F(RunTest, JournalAndMarkersOnAFullDiskAreToldAsSuch) {
  auto ctx = make_context();
  // The small volume is mounted over the game folder, so the fill uses up 64 KiB and not the
  // machine's disk.
  zr::testing::SmallVolume volume(game(), std::uint64_t{64} * 1024);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  volume.fill();
  auto written = write_run_journal(*ctx);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "Not enough free disk space to write install-in-progress.json in " +
                                         (game() / ".ziduravadurer-backups").string() + ".");
  // A failed write must not leave a partial journal that a later start would take for an
  // interrupted run.
  EXPECT_FALSE(has_run_journal(game()));
  ctx->online_version = "1.4.2";
  auto version = step_write_installed_version(*ctx);
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error().message,
            "Not enough free disk space to write veldrastanversion.qzv in " + game().string() + ".");
  auto marker = write_mode_marker(game(), true);
  ASSERT_FALSE(marker.ok());
  EXPECT_EQ(marker.error().message,
            "Not enough free disk space to write veldrastanvanilla.txt in " + game().string() + ".");
}
#endif

}  // namespace
}  // namespace zr::engine
