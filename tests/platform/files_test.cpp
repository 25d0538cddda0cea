#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/free_space.h"
#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, WritesExactBytesAndReplaces) {
  ScratchDir dir;
  const auto path = dir / "data.json";
  ASSERT_TRUE(replace_file_contents(path, std::string("first\0x", 7)).ok());
  EXPECT_EQ(read_file(path), std::string("first\0x", 7));
  ASSERT_TRUE(replace_file_contents(path, "").ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary left behind
}

TEST(ReplaceFile, ExactModeIgnoresTheUmask) {
  ScratchDir dir;
  const mode_t old = ::umask(0);
  ReplaceOptions options;
  options.mode = 0600;
  options.exact_mode = true;
  ASSERT_TRUE(replace_file_contents(dir / "secret", "s", options).ok());
  ::umask(old);
  EXPECT_EQ(mode_of(dir / "secret"), 0600u);
  // Replacing a wider file narrows it too.
  write_file(dir / "wide", "w");
  ::chmod((dir / "wide").c_str(), 0666);
  ASSERT_TRUE(replace_file_contents(dir / "wide", "n", options).ok());
  EXPECT_EQ(mode_of(dir / "wide"), 0600u);
}

TEST(ReplaceFile, FolderInTheWayFailsAndLeavesNoTemporary) {
  ScratchDir dir;
  fs::create_directories(dir / "target/child");
  auto status = replace_file_contents(dir / "target", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("(os error"), std::string::npos);
  EXPECT_EQ(entries_in(dir.path()), 1u);
  EXPECT_FALSE(replace_file_contents(dir / "missing/parent/file", "x").ok());
}

TEST(ReplaceFile, TemporarySiblingsAreDistinct) {
  const fs::path a = temporary_sibling("/x/settings.json");
  const fs::path b = temporary_sibling("/x/settings.json");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::path("/x"));
  EXPECT_TRUE(a.filename().string().starts_with("settings.json."));
  EXPECT_TRUE(a.filename().string().ends_with(".tmp"));
}

TEST(ReadWholeFile, FileFolderAndMissing) {
  ScratchDir dir;
  write_file(dir / "f", "content");
  auto ok = read_whole_file(dir / "f");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "content");
  auto folder = read_whole_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_whole_file(dir / "none").error(), "No such file or directory (os error 2)");
}

TEST(PrivateDir, CreatesNarrowsAndRefuses) {
  ScratchDir dir;
  ASSERT_TRUE(ensure_private_dir(dir / "a/b/private").ok());
  EXPECT_EQ(mode_of(dir / "a/b/private"), 0700u);

  fs::create_directory(dir / "wide");
  ::chmod((dir / "wide").c_str(), 0777);
  ASSERT_TRUE(ensure_private_dir(dir / "wide").ok());
  EXPECT_EQ(mode_of(dir / "wide"), 0700u);

  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto link = ensure_private_dir(dir / "link");
  ASSERT_FALSE(link.ok());
  EXPECT_NE(link.error().find("symbolic link"), std::string::npos);

  fs::create_directory(dir / "foreign");
  ASSERT_EQ(::chown((dir / "foreign").c_str(), 65534, 65534), 0);
  auto foreign = ensure_private_dir(dir / "foreign");
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.error().find("another user"), std::string::npos);

  write_file(dir / "file", "f");
  EXPECT_FALSE(ensure_private_dir(dir / "file").ok());
}

TEST(FreeSpace, MissingPathUsesItsExistingAncestor) {
  ScratchDir dir;
  auto here = volume_space(dir.path());
  auto below = volume_space(dir / "not/yet/made");
  ASSERT_TRUE(here.ok() && below.ok());
  EXPECT_EQ(here->total_bytes, below->total_bytes);
  EXPECT_GT(here->total_bytes, 0u);
  EXPECT_LE(here->free_bytes, here->total_bytes);
  EXPECT_LE(here->available_bytes, here->free_bytes);
  EXPECT_FALSE(volume_space("").ok());
}

}  // namespace
}  // namespace zr::platform
