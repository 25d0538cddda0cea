/*
 * Checks the paths the installer works with, from the default game folder and the work folder of a
 * run to the folder meant by typed text. The lookups are more than string joins: asking for the
 * lock or progress path can rename a file on disk, so the tests look at the disk after the call.
 * Environment variables, the clock and scratch folders are replaced through scoped objects, which
 * makes their declaration order matter.
 */
#include "installer/settings/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "installer/settings/timestamps.h"
#include "platform/clock.h"
#include "tests/support/test_support.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

#ifdef _WIN32
TEST(DefaultMinecraftDir, WindowsAppdataThenHome) {
  ScopedEnv home("HOME", "C:\\Users\\J\xC3\xB6rg");
  {
    ScopedEnv appdata("APPDATA", "D:\\nowhere\\roaming");  // need not exist
    EXPECT_EQ(default_minecraft_dir(), "D:\\nowhere\\roaming\\.minecraft");
  }
  ScopedEnv appdata("APPDATA", nullptr);
  EXPECT_EQ(default_minecraft_dir(), "C:\\Users\\J\xC3\xB6rg\\.minecraft");
}
#else
TEST(DefaultMinecraftDir, AppdataThenHome) {
  // HOME is set for the whole test as the fallback; the first two APPDATA values live in scopes of
  // their own, and the nullptr at the end takes the variable away.
  ScopedEnv home("HOME", "/home/player");
  {
    ScopedEnv appdata("APPDATA", "/nowhere/roaming");  // need not exist
    EXPECT_EQ(default_minecraft_dir(), "/nowhere/roaming/.minecraft");
  }
  {
    ScopedEnv appdata("APPDATA", "/bad/\xff");  // not valid Unicode: ignored
    EXPECT_EQ(default_minecraft_dir(), "/home/player/.minecraft");
  }
  ScopedEnv appdata("APPDATA", nullptr);
  EXPECT_EQ(default_minecraft_dir(), "/home/player/.minecraft");
}
#endif

// lookup is the path function under test; legacy and current are the two names relative to the
// game folder. name becomes part of the test's name, where gtest allows only letters, digits and
// underscores.
struct AdoptCase {
  const char* name;
  fs::path (*lookup)(const fs::path&);
  const char* legacy;
  const char* current;
};

class LegacyAdoption : public ::testing::TestWithParam<AdoptCase> {};

TEST_P(LegacyAdoption, MovesOnlyWhenTheCurrentNameIsFree) {
  const AdoptCase& c = GetParam();
  ScratchDir game;
  write_file(game / c.legacy, "old");
  // The lookup does the move itself, so calling it is what turns the old name into the new one.
  EXPECT_EQ(c.lookup(game.path()), game / c.current);
  EXPECT_EQ(read_file(game / c.current), "old");
  EXPECT_FALSE(fs::exists(game / c.legacy));

  write_file(game / c.legacy, "older");
  EXPECT_EQ(c.lookup(game.path()), game / c.current);
  EXPECT_EQ(read_file(game / c.current), "old");
  EXPECT_EQ(read_file(game / c.legacy), "older");  // both present: nothing moves

  ScratchDir empty;
  // With neither name present the current path is still answered, but nothing is created.
  EXPECT_EQ(c.lookup(empty.path()), empty / c.current);
  EXPECT_FALSE(fs::exists(empty / c.current));
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyAdoption,
                         ::testing::Values(AdoptCase{"lock", &install_lock_path, "zorurerir_install.lock",
                                                     "ziduravadurer_install.lock"},
                                           AdoptCase{"resume", &resume_progress_path,
                                                     "zorurerir_progress.json",
                                                     "ziduravadurer_progress.json"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AdoptLegacyPath, LegacyFolderIsMovedToo) {
  ScratchDir dir;
  write_file(dir / "old/inner.txt", "i");
  adopt_legacy_path(dir / "old", dir / "new");
  EXPECT_EQ(read_file(dir / "new/inner.txt"), "i");
  adopt_legacy_path(dir / "missing", dir / "other");  // nothing there: no error, nothing made
  EXPECT_FALSE(fs::exists(dir / "other"));
}

#ifndef _WIN32  // no symbolic links from the Windows runtime
TEST(AdoptLegacyPath, NeitherAdoptsADanglingLinkNorReplacesOne) {
  ScratchDir dir;
  write_file(dir / "real.txt", "r");
  fs::create_symlink(dir / "nowhere", dir / "dangling-old");
  adopt_legacy_path(dir / "dangling-old", dir / "new");
  // fs::exists on the bare path follows links and would miss a dangling one moved to new;
  // symlink_status sees the entry itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "new")));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling-old"));

  fs::create_symlink(dir / "nowhere", dir / "dangling-current");
  // The link's target is missing, so a check that follows links would take the name for free, and
  // a rename would overwrite the link.
  adopt_legacy_path(dir / "real.txt", dir / "dangling-current");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling-current"));
  EXPECT_EQ(read_file(dir / "real.txt"), "r");
}
#endif

// The clock has to exist before the override that refers to it, and tmp_ before the two members
// built from it. With TMPDIR on a scratch folder, the work root lies inside this test's own space.
class RunWorkDir : public ::testing::Test {
 protected:
  platform::FixedClock fixed_{platform::wall_time_from_utc(2025, 3, 7, 14, 5, 9)};
  platform::ScopedClockOverride use_{fixed_};
  ScratchDir tmp_;
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  fs::path root_ = tmp_ / "ziduravadurer_work";
};

TEST_F(RunWorkDir, NamedByTheCompactStampAndPrivate) {
  auto first = create_run_work_dir();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->parent_path(), root_);
  // Only the start is fixed by the clock; the part after the dash has to make two runs with the
  // same stamp differ.
  EXPECT_EQ(first->filename().string().rfind("run_20250307_140509-", 0), 0u) << *first;
  // Two runs in the same second (two game folders) never share a folder.
  auto second = create_run_work_dir();
  ASSERT_TRUE(second.ok());
  EXPECT_NE(*second, *first);
  EXPECT_TRUE(fs::is_directory(*first));
  EXPECT_TRUE(fs::is_directory(*second));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(root_.c_str(), &info), 0);
  // Masked to the permission bits, the mode must be exactly 0700, so only the owner may enter,
  // list or change the folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
  EXPECT_EQ(work_root_dir(), root_);
}

TEST_F(RunWorkDir, RemoveWorkRootRemovesEverything) {
  auto run = create_run_work_dir();
  ASSERT_TRUE(run.ok());
  write_file(*run / "modpack.zip", "zip");
  remove_work_root();
  EXPECT_FALSE(fs::exists(root_));
}

#ifndef _WIN32  // no symbolic links from the Windows runtime
TEST_F(RunWorkDir, RefusesALinkedWorkRootAndLeavesItsTargetAlone) {
  ScratchDir elsewhere;
  write_file(elsewhere / "precious.txt", "keep");
  // The root is a link to a folder with content. Creation has to refuse it, and the removal must
  // not follow it to precious.txt.
  fs::create_directory_symlink(elsewhere.path(), root_);
  auto run = create_run_work_dir();
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().find("symbolic link"), std::string::npos);
  remove_work_root();
  EXPECT_EQ(read_file(elsewhere / "precious.txt"), "keep");
}
#endif

#ifndef _WIN32
TEST_F(RunWorkDir, RefusesAWorkRootOfAnotherUser) {
  fs::create_directory(root_);
  write_file(root_ / "theirs.txt", "t");
  // Changing the owner takes privileges, normally root. Such a process could also delete the file,
  // so theirs.txt survives only if remove_work_root itself declines.
  ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(create_run_work_dir().ok());
  remove_work_root();
  EXPECT_TRUE(fs::exists(root_ / "theirs.txt"));
}
#endif

TEST_F(RunWorkDir, FileInPlaceOfTheRootFails) {
  write_file(root_, "not a folder");
  EXPECT_FALSE(create_run_work_dir().ok());
}

// An expected value of "" means the scratch folder itself, while nullopt means no candidate at
// all.
struct CandidateCase {
  const char* name;
  std::vector<std::pair<const char*, bool>> entries;  // relative path, is folder
  const char* typed;                                  // "{}" stands for the scratch folder
  std::optional<const char*> expected;                // relative to the scratch folder
};

class MinecraftDirCandidate : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(MinecraftDirCandidate, PicksTheFolderOrItsMinecraftSubfolder) {
  const CandidateCase& c = GetParam();
  ScratchDir dir;
  for (const auto& [rel, folder] : c.entries) {
    if (folder)
      fs::create_directories(dir / rel);
    else
      write_file(dir / rel, "x");
  }
  std::string typed = c.typed;
  if (auto at = typed.find("{}"); at != std::string::npos) typed.replace(at, 2, dir.path().string());
  auto found = minecraft_dir_candidate(typed);
  if (!c.expected) {
    EXPECT_FALSE(found) << *found;
  } else {
    ASSERT_TRUE(found);
    // Joined as text because expected can begin with a slash: operator/ would treat /.minecraft as
    // an absolute path and drop the scratch folder.
    EXPECT_EQ(*found, fs::path(dir.path().string() + *c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinecraftDirCandidate,
    ::testing::Values(
        CandidateCase{"servers_dat_folder", {{"servers.dat", true}}, "{}", ""},
        CandidateCase{"mods_file", {{"mods", false}}, "{}", ""},
        CandidateCase{"config_folder_trimmed", {{"config", true}}, " \t{}\u3000", ""},
        CandidateCase{"options_in_subfolder", {{".minecraft/options.txt", false}}, "{}", "/.minecraft"},
        CandidateCase{"own_entries_win", {{"mods", true}, {".minecraft/mods", true}}, "{}", ""},
        CandidateCase{"unrelated_files", {{"readme.txt", false}, {"saves", true}}, "{}", std::nullopt},
        // A folder this program installed into or switched, holding none of the game's files now.
        CandidateCase{"mode_marker_only", {{"veldrastanvanilla.txt", false}}, "{}", ""},
        CandidateCase{"older_mode_marker_only", {{"tolvarvanilla.txt", false}}, "{}", ""},
        CandidateCase{"mode_marker_name_as_folder", {{"veldrastanvanilla.txt", true}}, "{}", std::nullopt},
        CandidateCase{"missing_folder", {}, "{}/missing", std::nullopt},
        CandidateCase{"blank", {}, " \t ", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// The typed text is UTF-8 on every system: a folder with letters beyond ASCII
// is found as that folder (on Windows not as its bytes read in another code page).
TEST(MinecraftDirCandidateText, LettersBeyondAscii) {
  ScratchDir dir;
  // The literal is split before e because a hex escape takes every hex digit that follows, and
  // \x9Fe would be one escape.
  const fs::path game = dir.path() / base::path_from_utf8(
                                         "Gr\xC3\xBC\xC3\x9F"
                                         "e \xD0\x96 \xE4\xB8\x96");
  fs::create_directories(game / "mods");
  auto found = minecraft_dir_candidate(base::path_text(game));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, game);
  const fs::path parent = dir.path() / base::path_from_utf8("\xC3\x96rn");
  write_file(parent / ".minecraft/options.txt", "x");
  auto nested = minecraft_dir_candidate(base::path_text(parent));
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested, parent / ".minecraft");
}

#ifndef _WIN32
TEST(LooksLikeMinecraftDir, LinksAreFollowed) {
  ScratchDir dir;
  ScratchDir target;
  // A link to an existing folder counts as mods; one whose target is missing does not.
  fs::create_directory_symlink(target.path(), dir / "mods");
  EXPECT_TRUE(looks_like_minecraft_dir(dir.path()));
  ScratchDir dangling;
  fs::create_symlink(dangling / "nothing", dangling / "mods");
  EXPECT_FALSE(looks_like_minecraft_dir(dangling.path()));
}
#endif

TEST(Timestamps, LocalTimeInBothForms) {
  // 13:05:09 UTC at UTC+1 is 14:05:09 local time.
  platform::FixedClock fixed(platform::wall_time_from_utc(2025, 3, 7, 13, 5, 9), 3600);
  platform::ScopedClockOverride use(fixed);
  EXPECT_EQ(timestamp_now(), "2025-03-07 14:05:09");
  EXPECT_EQ(timestamp_compact(), "20250307_140509");
}

}  // namespace
}  // namespace zr::settings
