/*
 * Checks how a start text, or none, becomes a folder listing: the current folder, its parent, the
 * sorted sub-folders and the drive roots. The first tests cover filtering and sorting, the next
 * ones which folder is chosen and what it falls back to, and the last ones drive roots and the
 * host's folder picker. Windows and the other systems have separate cases where roots, links or
 * the encoding of names differ. Tests of the start folder set the environment variables
 * themselves, so the user's own profile does not matter.
 */
#include "installer/settings/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

#include "base/text.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Keeps the listing's order, so a comparison with a vector checks the sorting as well.
std::vector<std::string> names(const records::FolderListing& listing) {
  std::vector<std::string> out;
  for (const auto& e : listing.entries) out.push_back(e.name);
  return out;
}

#ifndef _WIN32
TEST(ListFolders, OnlySubFoldersSortedWithoutRegardToCase) {
  ScratchDir dir;
  for (const char* name : {"zeta", "Beta", "alpha", "Éclair", "écrin", "Delta"})
    fs::create_directories(dir / name);
  write_file(dir / "Aardvark.txt", "not a folder");
  fs::create_directory_symlink(dir / "zeta", dir / "link-to-zeta");  // links are followed
  fs::create_symlink(dir / "gone", dir / "dangling");
  auto listing = list_windows_folders(dir.path().string());
  ASSERT_TRUE(listing.ok()) << listing.error();
  // Plain byte order would put "Beta" and "Delta" before "alpha". Accented names come after
  // "zeta", so the order is that of the characters' codes and not of a dictionary. The file and
  // the dangling link are missing, while the link to a folder counts as a folder.
  EXPECT_EQ(names(listing.value()),
            (std::vector<std::string>{"alpha", "Beta", "Delta", "link-to-zeta", "zeta", "Éclair", "écrin"}));
  EXPECT_EQ(listing.value().current_path, dir.path().string());
  EXPECT_EQ(listing.value().parent_path, dir.path().parent_path().string());
  EXPECT_EQ(listing.value().entries[0].path, (dir / "alpha").string());
  EXPECT_EQ(listing.value().roots, (std::vector<records::FolderEntry>{{"/", "/"}}));
}
#endif

#ifdef _WIN32
TEST(ListFolders, WindowsSubFoldersSortedWithoutRegardToCase) {
  ScratchDir dir;
  // Some names are written in two pieces because a hex escape takes in every hex digit after it:
  // the "c" that follows would otherwise become part of the byte.
  for (const char* name : {"zeta", "Beta", "alpha",
                           "\xC3\x89"
                           "clair",
                           "\xC3\xA9"
                           "crin",
                           "Delta", "\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB0\xD0\xB1"}) {
    fs::create_directories(dir.path() / base::path_from_utf8(name));
  }
  write_file(dir / "Aardvark.txt", "not a folder");
  auto listing = list_windows_folders(base::path_text(dir.path()));
  ASSERT_TRUE(listing.ok()) << listing.error();
  // The name starting with D0 96 comes after the one starting with D0 B0, though its bytes are
  // lower, so lowercasing must reach beyond ASCII.
  EXPECT_EQ(names(listing.value()),
            (std::vector<std::string>{"alpha", "Beta", "Delta", "zeta",
                                      "\xC3\x89"
                                      "clair",
                                      "\xC3\xA9"
                                      "crin",
                                      "\xD0\xB0\xD0\xB1", "\xD0\x96\xD1\x83\xD0\xBA"}));
  EXPECT_EQ(listing.value().entries[4].path, base::path_text(dir.path() / base::path_from_utf8("\xC3\x89"
                                                                                               "clair")));
  EXPECT_EQ(listing.value().parent_path, base::path_text(dir.path().parent_path()));
}
#endif

#ifndef _WIN32
TEST(ListFolders, NamesThatLowercaseAlikeKeepTheListingOrder) {
  ScratchDir dir;
  for (const char* name : {"b", "A", "a"}) fs::create_directories(dir / name);
  auto listing = list_windows_folders(dir.path().string());
  ASSERT_TRUE(listing.ok());
  auto got = names(listing.value());
  // The listing order of A and a is the file system's; the sort must keep it.
  std::vector<std::string> listed;
  // Reads the unchanged folder once more to learn in which order the system hands out the two
  // names. Only a stable sort is sure to keep that order for equal keys.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    auto n = e.path().filename().string();
    if (n == "A" || n == "a") listed.push_back(n);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{got[0], got[1]}), listed);
  EXPECT_EQ(got[2], "b");
}
#endif

TEST(ListFolders, WhichFolderIsListed) {
  ScratchDir dir;
  fs::create_directories(dir / "game" / "mods");
  write_file(dir / "game" / "options.txt", "x");
  const std::string game = (dir / "game").string();
  struct Case {
    std::string path;
    std::string listed;
  };
  const Case cases[] = {
      {game, game},
      {"  " + game + "\t", game},          // trimmed
      {game + "/options.txt", game},       // a file lists its folder
      {game + "/not-yet", game},           // a missing path under an existing parent
      {game + "/mods/", game + "/mods/"},  // a trailing separator is still the folder
  };
  for (const auto& c : cases) {
    // Adds the path to a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.path);
    auto listing = list_windows_folders(c.path);
    ASSERT_TRUE(listing.ok()) << listing.error();
    EXPECT_EQ(listing.value().current_path, c.listed);
  }
  // The parent of "<game>/mods/" is <game>, as for "<game>/mods".
  EXPECT_EQ(list_windows_folders(game + "/mods/").value().parent_path, game);
}

TEST(ListFolders, MissingParentFailsWithTheSystemText) {
  ScratchDir dir;
  // Both levels are missing. With just the last one missing, as in "not-yet" above, the existing
  // parent is listed instead.
  auto listing = list_windows_folders((dir / "no" / "such").string());
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error(), "No such file or directory (os error 2)");
}

TEST(ListFolders, RootHasNoParent) {
  auto listing = list_windows_folders(std::string("/"));
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing.value().current_path, "/");
  // No parent at all, rather than the root as its own parent.
  EXPECT_EQ(listing.value().parent_path, std::nullopt);
}

TEST(ListFolders, WithoutPathListsTheProfileFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "Documents");
  ScopedEnv profile("USERPROFILE", dir.path().c_str());
  // No value and a text of blanks are treated alike.
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    auto listing = list_windows_folders(path);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing.value().current_path, dir.path().string());
    EXPECT_EQ(names(listing.value()), std::vector<std::string>{"Documents"});
  }
}

#ifndef _WIN32
TEST(ListFolders, ProfileFolderFallbacks) {
  ScratchDir dir;
  {
    ScopedEnv profile("USERPROFILE", nullptr);  // unset: the home folder
    ScopedEnv home("HOME", dir.path().c_str());
    EXPECT_EQ(list_windows_folders(std::nullopt).value().current_path, dir.path().string());
  }
  {
    ScopedEnv profile("USERPROFILE", "/tmp/\xff");  // not valid UTF-8: the root
    EXPECT_EQ(list_windows_folders(std::nullopt).value().current_path, "/");
  }
}
#endif

#ifdef _WIN32
// A drive letter the system has not assigned, for the cases that need one missing.
char unassigned_letter() {
  // A bit mask with bit 0 for A, so D is bit 3.
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Y'; letter >= 'D'; --letter) {
    if (!(drives & (1u << (letter - 'A')))) return letter;
  }
  return 0;
}

TEST(DriveRoots, WindowsListsTheRootsThatExistFromAToZ) {
  // Wine gives C: (its Windows drive) and Z: (the Unix root).
  const auto roots = collect_drive_roots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), records::FolderEntry{"C:\\", "C:\\"}), roots.end());
  EXPECT_NE(std::find(roots.begin(), roots.end(), records::FolderEntry{"Z:\\", "Z:\\"}), roots.end());
  std::vector<records::FolderEntry> expected;
  // Builds the expected list independently, in the order of the letters, so both a missing root
  // and a wrong order show up.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    std::error_code ec;
    // With the error_code form a drive that cannot be read counts as absent instead of throwing.
    if (fs::is_directory(fs::path(root), ec)) expected.push_back(records::FolderEntry{root, root});
  }
  EXPECT_EQ(roots, expected);
  EXPECT_EQ(drive_root_entry('C'), (records::FolderEntry{"C:\\", "C:\\"}));
  // Only capital letters are accepted; '@' is the character just before 'A' and tests the lower
  // bound.
  EXPECT_EQ(drive_root_entry('c'), std::nullopt);
  EXPECT_EQ(drive_root_entry('@'), std::nullopt);
  EXPECT_EQ(list_windows_folders(std::string("C:\\")).value().roots, roots);
}

TEST(DriveRoots, WindowsLeavesOutAnAssignedLetterWithoutAReachableRoot) {
  ScratchDir dir;
  const char letter = unassigned_letter();
  ASSERT_NE(letter, 0);
  // Like a network drive whose share is gone: the letter is assigned, its folder is not there.
  const std::wstring device{static_cast<wchar_t>(letter), L':'};
  const std::wstring target = (dir / "gone").native();
  // Assigns the letter to a folder that was never created.
  ASSERT_TRUE(DefineDosDeviceW(0, device.c_str(), target.c_str()));
  // All results are collected before the first check on them, because a failed ASSERT leaves the
  // test at once and the letter would stay assigned.
  const bool assigned = GetLogicalDrives() & (1u << (letter - 'A'));
  const auto entry = drive_root_entry(letter);
  const auto roots = collect_drive_roots();
  // The exact match makes sure that only the definition made above is removed.
  DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device.c_str(), target.c_str());
  // Without this the next check could pass merely because the letter was never assigned.
  ASSERT_TRUE(assigned);
  EXPECT_EQ(entry, std::nullopt);
  for (const auto& root : roots) EXPECT_NE(root.name[0], letter);
}

TEST(ListFolders, WindowsDriveRootAndTheFallbackToC) {
  auto root = list_windows_folders(std::string("C:\\"));
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root.value().current_path, "C:\\");
  EXPECT_EQ(root.value().parent_path, std::nullopt);
  // A start text without a parent (a root that does not exist) lists C:\.
  if (const char letter = unassigned_letter()) {
    EXPECT_EQ(list_windows_folders(std::string(1, letter) + ":\\").value().current_path, "C:\\");
  }
  {
    ScopedEnv profile("USERPROFILE", nullptr);
    EXPECT_EQ(list_windows_folders(std::nullopt).value().current_path, "C:\\");
  }
  {
    // Not valid Unicode: an unpaired surrogate.
    ScopedEnv profile("USERPROFILE", nullptr);
    // Set through the wide call, since an unpaired surrogate has no valid UTF-8 form.
    ASSERT_TRUE(SetEnvironmentVariableW(L"USERPROFILE", L"C:\\users\xD800"));
    EXPECT_EQ(list_windows_folders(std::string(" ")).value().current_path, "C:\\");
  }
}
#endif

TEST(FolderEntry, OfAPath) {
  EXPECT_EQ(folder_entry_of("/games/mc"), (records::FolderEntry{"mc", "/games/mc"}));
  // A root has no last part that could serve as a name.
  EXPECT_EQ(folder_entry_of("/"), std::nullopt);
}

TEST(SelectFolder, UsesTheHostPicker) {
  zr::testing::FakeHost host;
  // The fake host has no folder chosen yet, so the picker returns nothing, as when the user
  // cancels.
  EXPECT_EQ(select_folder(host, std::nullopt), std::nullopt);
  EXPECT_EQ(select_folder(host, std::string(" \t")), std::nullopt);
  host.picked_folder = "/chosen";
  EXPECT_EQ(select_folder(host, std::string("  /start  ")), "/chosen");
  // The start text reaches the picker trimmed; no text and a blank one both arrive as an empty
  // start.
  EXPECT_EQ(host.window_calls(), (std::vector<std::string>{"pick ", "pick ", "pick /start"}));
}

}  // namespace
}  // namespace zr::settings
