// Histories of one game folder over many runs, each the shortest that shows
// one way a folder can go wrong over months of use: backups that grow without
// end, a vanilla snapshot taken of the pack, a folder the program set up that
// it no longer recognises, an update in vanilla mode that drops the player's
// modpack-mode options, a cut update that reports the wrong mode, a cut switch
// after an uninstall, temporaries that outlive a killed run, and a free-space
// check that leaves out the modpack snapshot.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <random>
#include <regex>

#include "tests/app/player_folder.h"
#include "tests/support/small_volume.h"

namespace zr::app {
namespace {

using namespace zr::app::testing;  // NOLINT(google-build-using-namespace): the folder helpers of this suite
using zr::testing::ScratchDir;

const Tree kRelease1 = {{"mods/common-lib.jar", "shared common-lib"},
                        {"mods/alpha.jar", "release 1 alpha"},
                        {"config/pack.toml", "release 1 pack.toml"},
                        {"options.txt", "release 1 options"}};
const Tree kRelease2 = {{"mods/common-lib.jar", "shared common-lib"},
                        {"mods/beta.jar", "release 2 beta"},
                        {"config/pack.toml", "release 2 pack.toml"},
                        {"kubejs/scripts/start.js", "release 2 start.js"}};

class PlayerHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    zip1_ = make_zip(scratch_ / "releases", "pack-1", kRelease1);
    zip2_ = make_zip(scratch_ / "releases", "pack-2", kRelease2);
    fs::create_directories(game_);
  }

  // A vanilla player's folder: their own mod, config, options, servers and world.
  void player_folder() {
    write_file(game_ / "mods/own-mod.jar", "player mod");
    write_file(game_ / "config/own.cfg", "player config");
    write_file(game_ / "options.txt", "player options");
    write_file(game_ / "servers.dat", with_server("", "Vanilla friends"));
    write_file(game_ / "saves/World/level.dat", "player world");
  }

  bool mode_is_vanilla() {
    auto state = engine::read_mode_state(game_.string());
    EXPECT_TRUE(state.ok()) << state.error();
    return state.ok() && state->is_vanilla_mode;
  }

  // Paths of the pack's own files in the game folder's managed entries.
  std::vector<std::string> pack_files_in_folder() const {
    std::vector<std::string> found;
    for (const auto& [path, content] : managed_tree(game_))
      if (is_release_content(content)) found.push_back(path);
    return found;
  }

  std::vector<std::string> temporaries() const {
    static const std::regex kTemporary(R"(.*\.[0-9a-f]{5,}\.tmp$)");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(game_)) {
      if (std::regex_match(entry.path().filename().string(), kTemporary))
        found.push_back(entry.path().string());
    }
    return found;
  }

  ScratchDir scratch_;
  fs::path game_ = scratch_ / "game";
  fs::path zip1_;
  fs::path zip2_;
};

// An uninstall on a folder the pack was never in, then installs: the vanilla
// snapshot is the player's folder, never a release.
TEST_F(PlayerHistory, InstallsAfterAnUninstallOnAFreshFolderKeepAVanillaSnapshotOfThePlayersFiles) {
  player_folder();
  ASSERT_EQ(uninstall(game_), "");
  ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
  EXPECT_EQ(switch_to(game_, "vanilla"), "") << "right after a successful setup";
  EXPECT_EQ(pack_files_in_folder(), std::vector<std::string>());
  ASSERT_EQ(switch_to(game_, "ziduravadurer"), "");
  ASSERT_EQ(install(game_, zip2_, "2.0.0"), "");
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  EXPECT_EQ(pack_files_in_folder(), std::vector<std::string>()) << "vanilla mode holds a release";
  EXPECT_EQ(read_file(game_ / "saves/World/level.dat"), "player world");
  EXPECT_EQ(server_names(read_file(game_ / "servers.dat")), std::set<std::string>{"Vanilla friends"});
}

// A folder without any of the game's files: once the program has installed
// into it (or switched it) it stays a game folder the mode commands accept.
TEST_F(PlayerHistory, AFolderTheProgramSetUpStaysSwitchableWhenItHoldsNoneOfTheGamesFiles) {
  const fs::path zip = make_zip(scratch_ / "releases", "no-options", kRelease2);
  ASSERT_EQ(install(game_, zip, "2.0.0"), "");
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  EXPECT_FALSE(fs::exists(game_ / "mods"));
  EXPECT_FALSE(fs::exists(game_ / "servers.dat"));
  auto state = engine::read_mode_state(game_.string());
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_TRUE(state->is_vanilla_mode);
  ASSERT_EQ(switch_to(game_, "ziduravadurer"), "");
  EXPECT_EQ(read_file(game_ / "mods/beta.jar"), "release 2 beta");
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  EXPECT_EQ(install(game_, zip1_, "1.0.0"), "");
}

// An update started in vanilla mode leaves what one started in modpack mode
// would: the modpack mode's options (when the pack brings none) and server
// list, with the pack's server added.
TEST_F(PlayerHistory, AnUpdateInVanillaModeBringsTheModpackModeOptionsAndServersBack) {
  player_folder();
  ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
  write_file(game_ / "servers.dat", with_server(read_file(game_ / "servers.dat"), "Modpack friends"));
  write_file(game_ / "options.txt", "modpack options of the player");
  const std::string modpack_servers = read_file(game_ / "servers.dat");
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  ASSERT_EQ(install(game_, zip2_, "2.0.0"), "");
  EXPECT_FALSE(mode_is_vanilla());
  EXPECT_EQ(read_file(game_ / "options.txt"), "modpack options of the player");
  EXPECT_EQ(server_names(read_file(game_ / "servers.dat")), server_names(modpack_servers));
  EXPECT_EQ(read_file(game_ / "mods/beta.jar"), "release 2 beta");
  // The vanilla mode's own files are still the vanilla mode's.
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  EXPECT_EQ(read_file(game_ / "options.txt"), "player options");
  EXPECT_EQ(server_names(read_file(game_ / "servers.dat")), std::set<std::string>{"Vanilla friends"});
  EXPECT_EQ(read_file(game_ / "mods/own-mod.jar"), "player mod");
}

// An update in vanilla mode cancelled in any of the steps that change the
// folder, or stopped by a full volume: the mode reported is the one the folder
// holds, and the next run puts the update in place.
TEST_F(PlayerHistory, AnUpdateInVanillaModeCutAtAnyStepReportsTheModeTheFolderHolds) {
  player_folder();
  ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
  write_file(game_ / "options.txt", "modpack options of the player");
  ASSERT_EQ(switch_to(game_, "vanilla"), "");
  const fs::path saved = scratch_ / "saved";
  fs::copy(game_, saved, fs::copy_options::recursive);
  for (int step = 4; step <= 7; ++step) {
    SCOPED_TRACE("cancelled at step " + std::to_string(step));
    fs::remove_all(game_);
    fs::copy(saved, game_, fs::copy_options::recursive);
    EXPECT_EQ(run_job(records::InstallAction::install, game_, zip2_, "2.0.0", true, step),
              "Cancelled by user");
    if (mode_is_vanilla()) {
      EXPECT_EQ(pack_files_in_folder(), std::vector<std::string>()) << "vanilla reported over the pack";
    }
    ASSERT_EQ(install(game_, zip2_, "2.0.0"), "");
    EXPECT_FALSE(mode_is_vanilla());
    EXPECT_EQ(read_file(game_ / "mods/beta.jar"), "release 2 beta");
    EXPECT_EQ(read_file(game_ / "options.txt"), "modpack options of the player");
    ASSERT_EQ(switch_to(game_, "vanilla"), "");
    EXPECT_EQ(pack_files_in_folder(), std::vector<std::string>());
    EXPECT_EQ(read_file(game_ / "options.txt"), "player options");
  }
}

// A switch cut at any point right after an uninstall is put right by the next
// command: the folder is then as before the switch or as after it.
TEST_F(PlayerHistory, ASwitchCutAfterAnUninstallRecoversToBeforeOrAfterIt) {
  player_folder();
  ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
  ASSERT_EQ(uninstall(game_), "");
  const Tree before = managed_tree(game_);
  const Tree vanilla = managed_tree(game_ / ".ziduravadurer-backups/vanilla-latest");
  const fs::path saved = scratch_ / "saved";
  fs::copy(game_, saved, fs::copy_options::recursive);
  const auto whole = run_cut(
      scratch_.path(), [&] { return switch_to(game_, "vanilla"); }, 0);
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.failure, "");
  ASSERT_GT(whole.points, 2);
  long held = 0;
  for (long point = 1; point <= whole.points; ++point) {
    SCOPED_TRACE("cut at point " + std::to_string(point) + " of " + std::to_string(whole.points));
    fs::remove_all(game_);
    fs::copy(saved, game_, fs::copy_options::recursive);
    ASSERT_TRUE(run_cut(
                    scratch_.path(), [&] { return switch_to(game_, "vanilla"); }, point)
                    .killed);
    const bool vanilla_mode = mode_is_vanilla();  // takes the lock and puts a cut switch right
    const Tree now = managed_tree(game_);
    EXPECT_TRUE(vanilla_mode ? now == vanilla : now == before)
        << (vanilla_mode ? "vanilla mode" : "modpack mode") << " with " << ::testing::PrintToString(now);
    EXPECT_EQ(temporaries(), std::vector<std::string>());
    if ((vanilla_mode ? now == vanilla : now == before) && temporaries().empty()) ++held;
    EXPECT_EQ(switch_to(game_, "vanilla"), "");
    EXPECT_EQ(managed_tree(game_), vanilla);
  }
  std::printf("[ figures ] switch after an uninstall: %ld of %ld kill points recovered to before or after\n",
              held, whole.points);
}

// What a killed run of this program leaves (temporary siblings of copies in
// the pack folders, beside a snapshot, beside options.txt and servers.dat,
// inside backups) goes with the next run that holds the lock; a temporary of
// a live process, and the player's own .tmp files, stay.
TEST_F(PlayerHistory, TemporariesOfAKilledRunGoWithTheNextRun) {
  player_folder();
  ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
  // The process id of a program that has ended.
  std::fflush(nullptr);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(gone));
  const std::string dead = std::string(hex);
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(::getpid()));
  const std::string live = std::string(hex);
  const std::vector<std::string> left = {
      "mods/alpha.jar." + dead + "0001.tmp",
      "config/sub/new.cfg." + dead + "0002.tmp",
      "options.txt." + dead + "0003.tmp",
      "servers.dat." + dead + "0004.tmp",
      ".ziduravadurer-backups/vanilla-latest." + dead + "0005.tmp/mods/own-mod.jar",
      ".ziduravadurer-backups/ziduravadurer-latest/mods/alpha.jar." + dead + "0006.tmp",
      "mods_backup_20250101_000000/alpha.jar." + dead + "0007.tmp",
  };
  for (const auto& path : left) write_file(game_ / path, "partial copy");
  write_file(game_ / ("config/live.cfg." + live + "0001.tmp"), "being written");
  write_file(game_ / "config/notes.tmp", "player notes");
  write_file(game_ / "saves/World/region.mca.tmp", "player region");
  ASSERT_EQ(install(game_, zip2_, "2.0.0"), "");
  const auto found = temporaries();
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
  EXPECT_NE(found[0].find("live.cfg." + live), std::string::npos);
  EXPECT_FALSE(fs::exists(game_ / ".ziduravadurer-backups" / ("vanilla-latest." + dead + "0005.tmp")));
  EXPECT_EQ(read_file(game_ / "saves/World/region.mca.tmp"), "player region");

  // And what a real kill at each point of an update leaves.
  const fs::path saved = scratch_ / "saved";
  for (const auto& path : found) fs::remove(path);
  fs::copy(game_, saved, fs::copy_options::recursive);
  const auto whole = run_cut(
      scratch_.path(), [&] { return install(game_, zip1_, "1.0.0"); }, 0);
  ASSERT_EQ(whole.failure, "");
  // Every third point: the player walk cuts the others.
  for (long point = 1; point <= whole.points; point += 3) {
    SCOPED_TRACE("update killed at point " + std::to_string(point));
    fs::remove_all(game_);
    fs::copy(saved, game_, fs::copy_options::recursive);
    if (!run_cut(
             scratch_.path(), [&] { return install(game_, zip1_, "1.0.0"); }, point)
             .killed)
      continue;
    ASSERT_EQ(install(game_, zip1_, "1.0.0"), "");
    EXPECT_EQ(temporaries(), std::vector<std::string>());
  }
}

// The free-space check before anything is moved counts what the run writes
// after it: the pack, the vanilla snapshot and the modpack snapshot of step 8.
TEST_F(PlayerHistory, TheSpaceCheckCountsTheModpackSnapshot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a tmpfs mount";
  const fs::path volume_dir = scratch_ / "volume";
  zr::testing::SmallVolume volume(volume_dir, std::uint64_t{8} << 20);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path game = volume_dir / "game";
  write_file(game / "options.txt", "player options");
  write_file(game / "mods/own-mod.jar", "player mod");
  const std::string big(1 << 20, 'x');
  const fs::path zip =
      make_zip(scratch_ / "releases", "big",
               {{"mods/a.jar", "release big a " + big}, {"mods/b.jar", "release big b " + big}});
  // Room for the pack's copy and the vanilla snapshot, not for the modpack snapshot too.
  struct statvfs info {};
  ASSERT_EQ(::statvfs(game.c_str(), &info), 0);
  const std::uint64_t free_now = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  const std::uint64_t leave = (std::uint64_t{2} << 20) + (std::uint64_t{512} << 10);
  ASSERT_GT(free_now, leave);
  write_file(volume_dir / "filler", std::string(free_now - leave, 'f'));
  const Tree before = whole_tree(game);
  const std::string failure = install(game, zip, "1.0.0");
  EXPECT_NE(failure.find("Not enough free disk space"), std::string::npos) << failure;
  EXPECT_EQ(whole_tree(game), before) << "the run changed the folder before it failed";
  fs::remove(volume_dir / "filler");
  EXPECT_EQ(install(game, zip, "1.0.0"), "");
}

std::uint64_t disk_bytes_under(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_blocks) * 512;
  }
  return total;
}

// Forty updates of a generated pack, the player editing options, a config
// file and the server list and adding a mod between them: the game folder
// grows by the player's own changes, not by the pack. The player's files stay,
// in one place named by date. ZR_GROWTH_PACK_FILES and ZR_GROWTH_FILE_KB set
// the pack's size (a few hundred files of some hundred KiB for a realistic one).
TEST_F(PlayerHistory, FortyUpdatesGrowTheFolderByThePlayersOwnChangesOnly) {
  const int files = env_int("ZR_GROWTH_PACK_FILES", 200);
  const int file_kb = env_int("ZR_GROWTH_FILE_KB", 16);
  player_folder();
  std::mt19937 rng(40);
  Tree pack;
  for (int i = 0; i < files; ++i) {
    const std::string folder = i % 5 == 0 ? "config/" : i % 7 == 0 ? "kubejs/" : "mods/";
    std::string bytes(static_cast<std::size_t>(file_kb) * 1024, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    pack[folder + "file-" + std::to_string(i) + (folder == "mods/" ? ".jar" : ".cfg")] = "release 0 " + bytes;
  }
  pack["options.txt"] = "release options";
  std::set<std::string> player;  // every content the player wrote
  std::uint64_t pack_bytes = 0;
  std::uint64_t after_first = 0;
  for (int update = 0; update <= 40; ++update) {
    // Each release changes a few of the pack's files.
    for (auto& [path, content] : pack) {
      if (path != "options.txt" && rng() % 20 == 0)
        content = "release " + std::to_string(update) + content.substr(content.find(' ', 8));
    }
    const fs::path zip = make_zip(scratch_ / "releases", "growth-" + std::to_string(update), pack, true);
    ASSERT_EQ(install(game_, zip, "1." + std::to_string(update) + ".0"), "") << "update " << update;
    fs::remove_all(scratch_ / "releases");
    if (update == 0) {
      pack_bytes = disk_bytes_under(game_ / "mods") + disk_bytes_under(game_ / "config");
      after_first = disk_bytes_under(game_);
    }
    // The player plays: options, a config file of the pack, the server list, a mod of their own.
    auto write = [&](const std::string& rel, const std::string& content) {
      write_file(game_ / rel, content);
      player.insert(content);
    };
    write("options.txt", "player options after update " + std::to_string(update));
    write("config/file-0.cfg", "player's edit of file-0 after update " + std::to_string(update));
    write("mods/player-" + std::to_string(update) + ".jar", "player mod " + std::to_string(update));
    const std::string servers =
        with_server(read_file(game_ / "servers.dat"), "server " + std::to_string(update));
    write_file(game_ / "servers.dat", servers);
    player.insert(servers);
  }
  const std::uint64_t growth = disk_bytes_under(game_) - after_first;
  std::printf(
      "[ figures ] 40 updates of a pack of %d files, %llu KiB: the game folder grew by %llu KiB (%.2f %% of "
      "the pack per update)\n",
      files, static_cast<unsigned long long>(pack_bytes / 1024),
      static_cast<unsigned long long>(growth / 1024),
      100.0 * static_cast<double>(growth) / 40.0 / static_cast<double>(pack_bytes));
  // The player's changes with their copies: some blocks per update, whatever the pack's size.
  EXPECT_LT(growth, std::uint64_t{40} * 96 * 1024);
  Tree all;
  add_files(game_, game_, all);
  std::multiset<std::string> contents;
  for (const auto& [path, content] : all) contents.insert(content);
  for (const auto& content : player)
    EXPECT_TRUE(contents.count(content)) << "lost: " << content.substr(0, 60);
  // The player's files moved aside lie in one place, by date; nothing of the pack's among them.
  const fs::path kept = game_ / ".ziduravadurer-backups" / "player-files";
  ASSERT_TRUE(fs::is_directory(kept));
  static const std::regex kDated(R"(\d{8}_\d{6}(-\d+)*)");
  for (const auto& entry : fs::directory_iterator(kept)) {
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(), kDated)) << entry.path();
  }
  for (const auto& entry : fs::directory_iterator(game_)) {
    EXPECT_EQ(entry.path().filename().string().find("_backup_"), std::string::npos) << entry.path();
  }
  for (const auto& [path, content] : all) {
    if (path.rfind(".ziduravadurer-backups/player-files/", 0) != 0) continue;
    EXPECT_FALSE(is_release_content(content)) << path;
  }
  EXPECT_TRUE(contents.count("player mod"));
  EXPECT_TRUE(contents.count("player config"));
}

}  // namespace
}  // namespace zr::app

#endif  // _WIN32
