#include "installer/launchers/config_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "installer/launchers/file_replace.h"
#include "tests/support/test_support.h"

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

TEST(LauncherConfigWriter, BacksUpTheFirstVersionOnceAndNeverAgain) {
  ScratchDir dir;
  const fs::path file = dir / "launcher_profiles.json";
  const fs::path backup = dir / "launcher_profiles.json.ziduravadurer-backup";
  write_file(file, "original");

  ASSERT_TRUE(write_launcher_config(file, "first"));
  EXPECT_EQ(read_file(file), "first");
  EXPECT_EQ(read_file(backup), "original");

  ASSERT_TRUE(write_launcher_config(file, "second\n\xC3\xA9"));
  EXPECT_EQ(read_file(file), "second\n\xC3\xA9");
  EXPECT_EQ(read_file(backup), "original");
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.tmp"));
}

TEST(LauncherConfigWriter, AFolderAtTheBackupPathCountsAsABackup) {
  ScratchDir dir;
  write_file(dir / "instance.cfg", "old");
  fs::create_directory(dir / "instance.cfg.ziduravadurer-backup");
  ASSERT_TRUE(write_launcher_config(dir / "instance.cfg", "new"));
  EXPECT_EQ(read_file(dir / "instance.cfg"), "new");
  EXPECT_TRUE(fs::is_empty(dir / "instance.cfg.ziduravadurer-backup"));
}

TEST(LauncherConfigWriter, CreatesAMissingFileAndItsFoldersWithoutBackup) {
  ScratchDir dir;
  const fs::path file = dir / "a" / "b" / "mmc-pack.json";
  ASSERT_TRUE(write_launcher_config(file, "{}"));
  EXPECT_EQ(read_file(file), "{}");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "mmc-pack.json.ziduravadurer-backup"));
}

TEST(LauncherConfigWriter, ReportsWhatCannotBeWritten) {
  ScratchDir dir;
  // A folder at the target: nothing to back up, the write itself fails.
  fs::create_directory(dir / "launcher_profiles.json");
  auto folder = write_launcher_config(dir / "launcher_profiles.json", "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Failed to write launcher configuration " +
                                        (dir / "launcher_profiles.json").string() +
                                        ": Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.ziduravadurer-backup"));
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.tmp"));

  // A file where the parent folder must be: the OS text alone.
  write_file(dir / "blocker", "");
  auto parent = write_launcher_config(dir / "blocker" / "instance.cfg", "x");
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().message.rfind("Failed", 0), std::string::npos) << parent.error().message;
  EXPECT_NE(parent.error().message.find("(os error "), std::string::npos);
}

TEST(LauncherConfigWriter, AFailedBackupChangesNothing) {
  ScratchDir dir;
  // A name longer than the file system allows once the suffix is added.
  const std::string name(240, 'n');
  write_file(dir / name, "old");
  auto result = write_launcher_config(dir / name, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to back up launcher configuration " + (dir / name).string() +
                                        ": File name too long (os error 36)");
  EXPECT_EQ(read_file(dir / name), "old");
}

std::error_code refuse_rename(const fs::path&, const fs::path&) {
  return std::make_error_code(std::errc::device_or_resource_busy);
}

TEST(LauncherConfigWriter, WritesInPlaceWhenTheRenameIsRefused) {
  ScratchDir dir;
  write_file(dir / "instance.cfg", "old");
  auto previous = set_rename_function_for_testing(&refuse_rename);
  auto result = write_launcher_config(dir / "instance.cfg", "new");
  set_rename_function_for_testing(previous);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(dir / "instance.cfg"), "new");
  EXPECT_EQ(read_file(dir / "instance.cfg.ziduravadurer-backup"), "old");
  EXPECT_FALSE(fs::exists(dir / "instance.cfg.tmp"));
}

// A disk that fills up while the new text is written, made with a file-size
// limit in a child process: the player's file must keep its old bytes.
TEST(LauncherConfigWriter, AFullDiskLeavesThePlayersFileAsItWas) {
  ScratchDir dir;
  const fs::path file = dir / "launcher_profiles.json";
  const std::string original = R"({"profiles":{"player":{"name":"Mine"}}})";
  write_file(file, original);
  const std::string next = "{\"profiles\":" + std::string(5000, ' ') + "{}}";
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = write_launcher_config(file, next);
        limit.rlim_cur = unlimited;  // the child's stderr goes to a file too
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::fprintf(stderr, "%s\n", result ? "written" : result.error().message.c_str());
        std::_Exit(result ? 0 : 3);
      },
      ::testing::ExitedWithCode(3), "Failed to write launcher configuration .*launcher_profiles.json: File too large");
  EXPECT_EQ(read_file(file), original);
  EXPECT_EQ(read_file(dir / "launcher_profiles.json.ziduravadurer-backup"), original);
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.tmp"));
}

TEST(LauncherConfigWriter, KeepsTheFileModeAndWritesThroughALink) {
  ScratchDir dir;
  write_file(dir / "shared" / "launcher_profiles.json", "old");
  fs::permissions(dir / "shared" / "launcher_profiles.json", fs::perms(0640));
  fs::create_directory(dir / "data");
  fs::create_symlink(dir / "shared" / "launcher_profiles.json", dir / "data" / "launcher_profiles.json");

  ASSERT_TRUE(write_launcher_config(dir / "data" / "launcher_profiles.json", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "data" / "launcher_profiles.json"));
  EXPECT_EQ(read_file(dir / "shared" / "launcher_profiles.json"), "new");
  EXPECT_EQ(fs::status(dir / "shared" / "launcher_profiles.json").permissions(), fs::perms(0640));
}

}  // namespace
}  // namespace zr::launchers
