/*
 * These tests drive the steps that put an extracted pack into the game folder, overwrite the
 * options, and clean up afterwards, including work folders left by earlier runs. The fixture gives
 * each test a context with an extracted folder and scripted services; the test fills that folder,
 * calls one step, and checks both the disk and the recorded events. Progress depends on time as
 * well as on percent, so the clock is part of the setup: it stands still by default and is
 * replaced where passing time matters. Tests of stale work folders use no context, only folder
 * names, ages and real child processes.
 */
#include "installer/engine/copy_steps.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "installer/engine/backups.h"
#include "installer/run/reporting.h"
#include "installer/settings/paths.h"
#include "platform/free_space.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "tests/engine/engine_child.h"
#include "tests/engine/fake_services.h"
#include "tests/run/run_fixture.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using run::testing::RunTest;
using testing::FakeServices;
using zr::testing::read_file;
using zr::testing::write_file;

// A clock whose monotonic reading moves 50 ms at every look, so every file
// copied is at least 40 ms after the previous event.
class RushingClock : public platform::FixedClock {
 public:
  using FixedClock::FixedClock;
  // The base method is const but advancing the clock is not, hence the cast. It is valid as long
  // as the clock object itself is not declared const. The advance comes first, so two looks never
  // give the same time.
  platform::MonoTime monotonic_now() const override {
    const_cast<RushingClock*>(this)->advance(std::chrono::milliseconds(50));
    return FixedClock::monotonic_now();
  }
};

// The context keeps a pointer to services_, whose functions in turn work on fake_, so a test can
// script answers and read recorded calls through fake_ at any time.
class CopyTest : public RunTest {
 protected:
  void SetUp() override {
    services_ = fake_.services();
    remake_context({});
  }
  // A fresh context on the extracted folder, with these steps skipped.
  void remake_context(std::set<std::uint8_t> skip) {
    // The inputs are adjusted before the context is built from them, so skipped steps cannot be
    // added later; a test that needs others makes a new context.
    ctx_ = make_context(records::InstallAction::install, [&](run::RunInputs& in) {
      in.services = &services_;
      in.skip_steps = std::move(skip);
    });
    ctx_->extracted_dir = scratch_ / "extracted";
    // An extracted folder that already exists is kept with its files, so a second context in the
    // same test still sees what was written for the first.
    fs::create_directories(*ctx_->extracted_dir);
  }
  fs::path extracted() const { return *ctx_->extracted_dir; }
  std::vector<int> copy_percents() const {
    std::vector<int> out;
    for (const auto& e : events()) {
      // The closing event has the text "Copy complete." and is left out, so the list holds only
      // percentages sent while files were being copied.
      if (e["statusMessage"] == "Copying files...") out.push_back(e["stepProgress"].get<int>());
    }
    return out;
  }

  std::unique_ptr<run::RunContext> ctx_;
  FakeServices fake_;
  run::StepServices services_;
};

// The percentage follows bytes, not files: after mods it is 10 of 40 KiB, or 25, where a count of
// files would give 50.
TEST_F(CopyTest, ByteWeightedProgress) {
  write_file(extracted() / "mods/a.jar", std::string(std::size_t{10} * 1024, 'a'));
  write_file(extracted() / "config/b.toml", std::string(std::size_t{30} * 1024, 'b'));
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  EXPECT_EQ(copy_percents(), (std::vector<int>{25, 100}));
  auto e = events();
  EXPECT_EQ(e[0]["bytesCompleted"], 10 * 1024);
  EXPECT_EQ(e[0]["bytesTotal"], 40 * 1024);
  EXPECT_EQ(e.back()["statusMessage"], "Copy complete.");
  EXPECT_EQ(e.back()["stepProgress"], 100);
  EXPECT_EQ(logs(), (std::vector<std::string>{"Copied mods", "Copied config"}));
  EXPECT_EQ(read_file(game() / "config/b.toml"), std::string(std::size_t{30} * 1024, 'b'));
  // The step's byte count ends at the full 40 KiB.
  EXPECT_EQ(ctx_->progress.step_bytes(), 40u * 1024);
}

// The copy merges into folders that exist, so a player's own jar in mods survives. A folder the
// installer does not manage, such as saves, is passed over even when the pack contains it.
TEST_F(CopyTest, OnlyPackFoldersAndEmptyOnesAreLogged) {
  write_file(extracted() / "mods/a", "a");
  fs::create_directories(extracted() / "emotes");
  write_file(extracted() / "saves/w", "not ours");
  write_file(game() / "mods/kept.jar", "player's");
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  EXPECT_EQ(logs(), (std::vector<std::string>{"Copied mods", "Copied emotes"}));
  EXPECT_FALSE(fs::exists(game() / "saves"));
  EXPECT_EQ(read_file(game() / "mods/kept.jar"), "player's");
}

// With zero bytes in total there is nothing to divide by, so the percentage comes from files done:
// each of the four is worth 25.
TEST_F(CopyTest, EmptyFilesFollowTheFileCount) {
  for (int i = 0; i < 4; ++i) write_file(extracted() / "mods" / ("f" + std::to_string(i)), "");
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  // 25 % at once (the first event may come at any rise), then +2 steps: 50, 75, 100.
  EXPECT_EQ(copy_percents(), (std::vector<int>{25, 50, 75, 100}));
}

// Each of the 400 files is a quarter of a percent, so the fourth is the first to reach 1. As the
// clock stands still, later events need a rise of at least two points.
TEST_F(CopyTest, ManySmallFilesAreThrottledByPercent) {
  for (int i = 0; i < 400; ++i) write_file(extracted() / "mods" / ("f" + std::to_string(i)), "x");
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  const auto p = copy_percents();
  ASSERT_FALSE(p.empty());
  EXPECT_LE(p.size(), 100u);
  EXPECT_EQ(p.back(), 100);
  EXPECT_EQ(p.front(), 1);  // the first qualifying file is reported at once
  // The final step from 99 to 100 is exempt from the two-point rule, since the end must be
  // reported. That makes 50 odd values plus 100, or 51 events.
  for (std::size_t i = 1; i < p.size(); ++i) {
    EXPECT_GE(p[i] - p[i - 1], p[i] == 100 ? 1 : 2) << i;
  }
  EXPECT_EQ(p.size(), 51u);  // 1, 3, ..., 99, 100
}

TEST_F(CopyTest, TimePassingReportsEveryRise) {
  RushingClock rushing(run::testing::fixed_start(), 0);
  // The override lasts until the end of the test. It is declared after the clock it refers to and
  // so is undone before that clock is destroyed.
  platform::ScopedClockOverride use(rushing);
  for (int i = 0; i < 200; ++i) write_file(extracted() / "mods" / ("f" + std::to_string(i)), "x");
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  // Each of the 200 files adds half a percent, so there are 100 rises, and all of them are sent
  // because enough time has passed before each one.
  EXPECT_EQ(copy_percents().size(), 100u);
}

// The obstacles pile up on purpose: none is removed before the next call, so each later call meets
// the earlier ones too.
TEST_F(CopyTest, FailuresAndCancel) {
  ctx_->extracted_dir.reset();
  EXPECT_EQ(copy_new_files(*ctx_).error(), run::RunError::failed("Nothing extracted to copy"));
  ctx_->extracted_dir = scratch_ / "extracted";

  write_file(extracted() / "config/a.cfg", "a");
  write_file(extracted() / "config/sub/b.cfg", "b");
  fs::create_directories(game() / "config/sub/b.cfg/inner");  // a folder where the file goes
  auto failed = copy_new_files(*ctx_);
  ASSERT_FALSE(failed.ok());
  // A match at position 0 is a test for the start of the text; what follows the colon is the
  // system's own wording. The path in the message is relative to the pack folder, so config is not
  // part of it.
  EXPECT_EQ(
      failed.error().message.rfind("Failed to copy " + base::path_text(fs::path("sub") / "b.cfg") + ": ", 0),
      0u)
      << failed.error().message;

  write_file(game() / "mods", "a file where the folder goes");
  write_file(extracted() / "mods/m.jar", "m");
  EXPECT_FALSE(copy_new_files(*ctx_).ok());

  token_.cancel();
  // Both obstacles are still in place, yet the result is the cancellation and not a copy error, so
  // the token is looked at before any file is tried.
  EXPECT_EQ(copy_new_files(*ctx_).error(), run::RunError::cancelled());
}

#ifndef _WIN32
// A pack larger than the game folder's volume can hold: a sparse file whose
// length passes the volume's size. The child process has a file-size limit,
// so a copy that went ahead anyway would stop at once instead of filling the disk.
TEST_F(CopyTest, APackLargerThanTheFreeSpaceCopiesNothing) {
  write_file(extracted() / "config/small.cfg", "s");
  auto space = platform::volume_space(game());
  ASSERT_TRUE(space.ok()) << space.error();
  // The length is the volume's total size plus 1 GiB, not its free space plus something, so space
  // freed during the test cannot make the pack fit.
  const std::uint64_t length = space->total_bytes + (std::uint64_t{1} << 30);
  write_file(extracted() / "mods/huge.jar", "");
  // Extending the empty file with truncate gives it its length without using that much disk.
  ASSERT_EQ(::truncate((extracted() / "mods/huge.jar").c_str(), static_cast<off_t>(length)), 0);
  // The block runs in a child process, so the signal setting and the 1 MiB limit do not reach the
  // other tests. With SIGXFSZ ignored, a write past the limit returns an error instead of killing
  // the child. Exit code 3 stands for a refused copy and 0 for one that went through, and _Exit
  // skips the destructors, which leaves the scratch folder for the parent to check.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 1 << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = copy_new_files(*ctx_);
        limit.rlim_cur = unlimited;  // the child's stderr goes to a file too
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::fprintf(stderr, "%s\n", result ? "copied" : result.error().message.c_str());
        std::_Exit(result ? 0 : 3);
      },
      ::testing::ExitedWithCode(3),
      "Not enough free disk space to copy the modpack into the game folder: [0-9]+ MiB needed, [0-9]+ MiB "
      "free\\.");
  // This one-byte file would have fitted, so its absence shows that the space check covers the
  // whole pack before the first file is copied.
  EXPECT_FALSE(fs::exists(game() / "config/small.cfg"));
  EXPECT_FALSE(fs::exists(game() / "mods"));
}
#endif

// A pack's config tree deeper than the old 260-character limit of Windows
// paths is copied whole, and a later backup moves and snapshots it.
TEST_F(CopyTest, DeepPackPathsAreCopied) {
  fs::path deep = "config";
  // Ten names of 27 characters and two of 28, each with a separator, add 338 characters, so the
  // path passes 300 wherever the scratch folder lies.
  for (int i = 0; i < 12; ++i) deep /= "a-rather-long-folder-name-" + std::to_string(i);
  write_file(extracted() / deep / "settings.json", "deep");
  ASSERT_GT(base::path_text(game() / deep / "settings.json").size(), 300u);
  ASSERT_TRUE(copy_new_files(*ctx_).ok());
  EXPECT_EQ(read_file(game() / deep / "settings.json"), "deep");
  // The snapshot has to come first, because the backup then moves config out of the game folder.
  ASSERT_TRUE(step_write_installed_version(*ctx_).ok());
  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/ziduravadurer-latest" / deep / "settings.json"),
            "deep");
  ASSERT_TRUE(step_backup_existing_folders(*ctx_).ok());
  // The backup renames the config folder itself, so that first part is cut from the path before
  // the rest is looked up below the stamped name.
  EXPECT_EQ(read_file(game() / "config_backup_20250307_140509" / deep.lexically_relative("config") /
                      "settings.json"),
            "deep");
}

// The four parts share one game folder and build on each other: the options file written in the
// second part is what the skipped run must leave alone.
TEST_F(CopyTest, OverwriteOptions) {
  ASSERT_TRUE(step_overwrite_options(*ctx_).ok());
  EXPECT_EQ(logs(), (std::vector<std::string>{"No options files found in archive; skipping.",
                                              "Updated servers.dat with Veldrastan entry"}));
  // A pack without options files is no reason to stop: the server entry is still updated.
  EXPECT_EQ(fake_.calls, std::vector<std::string>{"servers"});
  EXPECT_EQ(texts("progress"), std::vector<std::string>{"7:Options updated."});

  reset_events();
  write_file(extracted() / "options.txt", "fov:90");
  ASSERT_TRUE(step_overwrite_options(*ctx_).ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "fov:90");
  EXPECT_EQ(logs().front(), "options.txt overwritten");

  fake_.calls.clear();
  reset_events();
  // Skipping step 7 leaves out both halves of it, the options files and the server entry.
  remake_context({7});
  write_file(extracted() / "options.txt", "changed");
  ASSERT_TRUE(step_overwrite_options(*ctx_).ok());
  EXPECT_EQ(read_file(game() / "options.txt"), "fov:90");
  EXPECT_TRUE(fake_.calls.empty());

  remake_context({});
  fs::remove(game() / "options.txt");
  // A folder with something in it cannot be replaced by a file, which forces the write to fail.
  fs::create_directories(game() / "options.txt/x");
  EXPECT_EQ(step_overwrite_options(*ctx_).error(), run::RunError::failed("Failed to write options.txt"));
}

TEST_F(CopyTest, CleanupSucceedsWhenEverythingIsGone) {
  // Neither the work folder nor the archive exists, and cleanup treats that as already done. The
  // extracted folder does exist and must still be removed.
  ctx_->work_dir = scratch_ / "gone";
  ctx_->archive_path = scratch_ / "gone/modpack.zip";
  ASSERT_TRUE(step_cleanup(*ctx_).ok());
  EXPECT_EQ(logs(), std::vector<std::string>{"Temporary files cleaned up"});
  EXPECT_EQ(events().back()["statusMessage"], "Cleanup complete.");
  EXPECT_EQ(events().back()["overallProgress"], 100);
  EXPECT_FALSE(fs::exists(extracted()));
}

// The archive is deleted only as part of the run's own work folder; a path that points elsewhere
// may be a file the player picked.
TEST_F(CopyTest, CleanupNeverDeletesAnArchiveOutsideTheWorkFolder) {
  const auto players = scratch_ / "downloads/my-pack.zip";
  write_file(players, "player's own archive");
  ctx_->archive_path = players;
  ctx_->work_dir = scratch_ / "work";
  ASSERT_TRUE(step_cleanup(*ctx_).ok());
  EXPECT_TRUE(fs::exists(players));
}

}  // namespace
}  // namespace zr::engine

namespace zr::engine {
namespace {

#ifndef _WIN32
// Links cannot be made by the Windows build's library.
TEST(StaleWorkDirs, LinkedRootIsLeftAlone) {
  zr::testing::ScratchDir dir;
  const auto elsewhere = dir / "elsewhere";
  const auto old = elsewhere / "run_20200101_000000";
  zr::testing::write_file(old / "f", "x");
  // The age is set after the file is written, because creating an entry refreshes the folder's
  // modification time.
  std::filesystem::last_write_time(old,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  std::filesystem::create_directory_symlink(elsewhere, dir / "root");
  remove_stale_work_dirs(dir / "root");
  EXPECT_TRUE(std::filesystem::exists(old / "f"));
  // The same folder given by its real path is removed, which shows that only the link protected it
  // before. The root goes as well once it is empty.
  remove_stale_work_dirs(elsewhere);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}
#endif

// A run killed by the system leaves its folder: it goes once its process is
// gone, while a live process's folder of the same age stays.
TEST(StaleWorkDirs, FoldersOfEndedProcessesGoAtOnce) {
  zr::testing::ScratchDir dir;
  auto live = testing::start_sleeping_child();
  auto dead = testing::start_ending_child();
  ASSERT_TRUE(live.ok() && dead.ok());
  const pid_t dead_pid = dead->pid();
  // Waiting collects the ended child, so its process number no longer belongs to any process when
  // the cleanup looks.
  ASSERT_TRUE(dead->wait().ok());
  const auto root = dir / "root";
  // The owner is read from the folder's name, where the process number stands between the time
  // stamp and the last part.
  const auto of_live = root / ("run_20250307_140509-" + std::to_string(live->pid()) + "-0000abcd");
  const auto of_dead = root / ("run_20250307_140509-" + std::to_string(dead_pid) + "-0000abce");
  const auto of_us =
      root / ("run_20250307_140509-" + std::to_string(platform::current_process().pid) + "-0000abcf");
  // All three folders are brand new, so age cannot be the reason that one of them goes.
  for (const auto& d : {of_live, of_dead, of_us}) zr::testing::write_file(d / "modpack.zip", "zip");
  EXPECT_EQ(settings::run_work_dir_owner(of_dead), dead_pid);
  remove_stale_work_dirs(root);
  EXPECT_TRUE(std::filesystem::exists(of_live / "modpack.zip"));
  // The test's own process counts as a live owner, so a cleanup cannot remove the folder of the
  // run that calls it.
  EXPECT_TRUE(std::filesystem::exists(of_us / "modpack.zip"));
  EXPECT_FALSE(std::filesystem::exists(of_dead));
}

}  // namespace
}  // namespace zr::engine
