#include "installer/launchers/config_writer.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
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
#ifdef _WIN32
  // Windows names the fault in its own words.
  EXPECT_EQ(result.error().message.rfind(
                "Failed to back up launcher configuration " + (dir / name).string() + ": ", 0),
            0u)
      << result.error().message;
  EXPECT_NE(result.error().message.find("(os error "), std::string::npos) << result.error().message;
#else
  EXPECT_EQ(result.error().message, "Failed to back up launcher configuration " + (dir / name).string() +
                                        ": File name too long (os error 36)");
#endif
  EXPECT_EQ(read_file(dir / name), "old");
}

#ifdef _WIN32
// The launcher holds its file open. Without delete sharing the rename is
// refused and the file is written in place; without write sharing too, the
// write fails with the system's text and the player's bytes stay, with no
// temporary left behind.
TEST(LauncherConfigWriter, WindowsAFileHeldOpenByTheLauncher) {
  struct Case {
    const char* name;
    DWORD share;
    bool written;
    const char* failure;  // how the message starts when it fails
  };
  const Case cases[] = {
      {"launcher_profiles.json", FILE_SHARE_READ | FILE_SHARE_WRITE, true, ""},
      {"launcher_profiles.json", FILE_SHARE_READ, false, "Failed to write launcher configuration "},
      // Not even readable: the backup cannot be made, so nothing is written.
      {"instance.cfg", 0, false, "Failed to back up launcher configuration "},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const fs::path file = dir / c.name;
    write_file(file, "old");
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto result = write_launcher_config(file, "new");
    CloseHandle(held);
    EXPECT_EQ(bool(result), c.written) << c.name << " " << c.share;
    EXPECT_EQ(read_file(file), c.written ? "new" : "old") << c.name << " " << c.share;
    if (!c.written) {
      EXPECT_EQ(result.error().message.rfind(c.failure + base::path_text(file) + ": ", 0), 0u)
          << result.error().message;
    }
    EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".tmp"))) << c.name << " " << c.share;
  }
}
#endif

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

#ifndef _WIN32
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
      ::testing::ExitedWithCode(3),
      "Failed to write launcher configuration .*launcher_profiles.json: File too large");
  EXPECT_EQ(read_file(file), original);
  EXPECT_EQ(read_file(dir / "launcher_profiles.json.ziduravadurer-backup"), original);
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.tmp"));
}

// The backup copy cut off by the kernel (a file-size limit in a child, whose
// default action kills it mid-write): nothing but a whole backup ever stands
// at the backup's name, and the next write takes it. An empty backup, as an
// earlier release left when it was cut off there, is taken again too.
TEST(LauncherConfigWriter, ABackupCutOffIsNeverKeptAndIsTakenWholeNextTime) {
  ScratchDir dir;
  const fs::path file = dir / "launcher_profiles.json";
  const fs::path backup = dir / "launcher_profiles.json.ziduravadurer-backup";
  const std::string original = "{\"profiles\":{\"player\":{\"name\":\"" + std::string(330, 'm') + "\"}}}";
  write_file(file, original);
  fs::permissions(file, fs::perms(0600));
  EXPECT_EXIT(
      {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)write_launcher_config(file, "{}");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(read_file(file), original);
  EXPECT_FALSE(fs::exists(backup));

  ASSERT_TRUE(write_launcher_config(file, "{\"profiles\":{}}"));
  EXPECT_EQ(read_file(backup), original);
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms(0600));
  EXPECT_FALSE(fs::exists(dir / "launcher_profiles.json.ziduravadurer-backup.tmp"));

  write_file(file, original);
  write_file(backup, "");
  ASSERT_TRUE(write_launcher_config(file, "{}"));
  EXPECT_EQ(read_file(backup), original);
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

#endif

}  // namespace
}  // namespace zr::launchers
