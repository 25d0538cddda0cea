/*
 * Checks file replacement, whole-file reading, private folders and free-space queries on the real
 * file system. New contents go to a temporary in the target's folder, which is then renamed over
 * the target, so the tests look at three things: the contents, the access rights and whether a
 * temporary stays behind. Many failure cases assert that the old file is unchanged.
 * replace_file_contents returns a status that is ok on success, whereas replace_file returns a
 * failure that is empty on success, so ASSERT_FALSE on the latter means it worked. Rights are
 * compared as mode bits on POSIX and as access lists on Windows.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#undef ReplaceFile
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <set>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/text.h"
#include "platform/free_space.h"
#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

#ifndef _WIN32
// Uses lstat, so a link would give its own mode and not its target's. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}
#endif

// Counts direct entries only, hidden ones included. Tests use it to notice a leftover temporary:
// one target file should mean a count of 1.
std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, WritesExactBytesAndReplaces) {
  ScratchDir dir;
  const auto path = dir / "data.json";
  // The length is given because a plain literal would stop at the zero byte: five letters, the
  // zero and the x make 7.
  ASSERT_TRUE(replace_file_contents(path, std::string("first\0x", 7)).ok());
  EXPECT_EQ(read_file(path), std::string("first\0x", 7));
  ASSERT_TRUE(replace_file_contents(path, "").ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary left behind
}

#ifndef _WIN32
TEST(ReplaceFile, ExactModeIgnoresTheUmask) {
  ScratchDir dir;
  // The umask applies to the whole process and can be read only by setting it, so the old value is
  // kept for restoring. With a mask of 0 nothing is stripped, and the 0600 must come from the
  // options.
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
  // The old file's 0666 must not carry over to its replacement.
  ASSERT_TRUE(replace_file_contents(dir / "wide", "n", options).ok());
  EXPECT_EQ(mode_of(dir / "wide"), 0600u);
}
#endif

TEST(ReplaceFile, FolderInTheWayFailsAndLeavesNoTemporary) {
  ScratchDir dir;
  // The child makes the target a folder that is not empty, which a rename cannot replace with a
  // file. The count of 1 below is that folder, so the temporary was removed after the failure.
  fs::create_directories(dir / "target/child");
  auto status = replace_file_contents(dir / "target", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("(os error"), std::string::npos);
  EXPECT_EQ(entries_in(dir.path()), 1u);
  EXPECT_FALSE(replace_file_contents(dir / "missing/parent/file", "x").ok());
}

// Two calls for one path give different names, so two writers do not share a temporary. The name
// stays in the target's folder, because a rename replaces a file in one step only within one file
// system.
TEST(ReplaceFile, TemporarySiblingsAreDistinct) {
  const fs::path a = temporary_sibling("/x/settings.json");
  const fs::path b = temporary_sibling("/x/settings.json");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::path("/x"));
  EXPECT_TRUE(a.filename().string().starts_with("settings.json."));
  EXPECT_TRUE(a.filename().string().ends_with(".tmp"));
}

#ifndef _WIN32
TEST(ReadWholeFile, FileFolderAndMissing) {
  ScratchDir dir;
  write_file(dir / "f", "content");
  auto ok = read_whole_file(dir / "f");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "content");
  // Opening a folder for reading can succeed on POSIX and fail only at the read, so this covers an
  // error that a missing file does not reach.
  auto folder = read_whole_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_whole_file(dir / "none").error(), "No such file or directory (os error 2)");
}

TEST(PrivateDir, CreatesNarrowsAndRefuses) {
  ScratchDir dir;
  // Missing parents are created too; the mode is checked for the last folder.
  ASSERT_TRUE(ensure_private_dir(dir / "a/b/private").ok());
  EXPECT_EQ(mode_of(dir / "a/b/private"), 0700u);

  fs::create_directory(dir / "wide");
  ::chmod((dir / "wide").c_str(), 0777);
  ASSERT_TRUE(ensure_private_dir(dir / "wide").ok());
  EXPECT_EQ(mode_of(dir / "wide"), 0700u);

  fs::create_directory(dir / "real");
  // The link leads to a folder that would be accepted by itself, so the refusal is about the link.
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto link = ensure_private_dir(dir / "link");
  ASSERT_FALSE(link.ok());
  EXPECT_NE(link.error().find("symbolic link"), std::string::npos);

  fs::create_directory(dir / "foreign");
  // Giving a folder to another user needs privilege, so this test has to run as root.
  ASSERT_EQ(::chown((dir / "foreign").c_str(), 65534, 65534), 0);
  auto foreign = ensure_private_dir(dir / "foreign");
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.error().find("another user"), std::string::npos);

  write_file(dir / "file", "f");
  EXPECT_FALSE(ensure_private_dir(dir / "file").ok());
}

#endif

TEST(FreeSpace, MissingPathUsesItsExistingAncestor) {
  ScratchDir dir;
  auto here = volume_space(dir.path());
  auto below = volume_space(dir / "not/yet/made");
  ASSERT_TRUE(here.ok() && below.ok());
  // Compares total sizes because free space can change between the two calls. Available space may
  // be less than free space, as a file system can hold some back from ordinary users.
  EXPECT_EQ(here->total_bytes, below->total_bytes);
  EXPECT_GT(here->total_bytes, 0u);
  EXPECT_LE(here->free_bytes, here->total_bytes);
  EXPECT_LE(here->available_bytes, here->free_bytes);
  EXPECT_FALSE(volume_space("").ok());
}

#ifdef _WIN32
TEST(ReadWholeFile, FileFolderAndMissingOnWindows) {
  ScratchDir dir;
  write_file(dir / "f", "content");
  auto ok = read_whole_file(dir / "f");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "content");
  auto folder = read_whole_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find("(os error 267)"), std::string::npos) << folder.error();
  EXPECT_NE(read_whole_file(dir / "none").error().find("(os error 2)"), std::string::npos);
}

// Names with letters beyond ASCII reach the system as UTF-16, both ways.
TEST(ReplaceFile, NonAsciiFolderAndName) {
  // The folder and file names are given as UTF-16, and path_text must return the file name as
  // UTF-8. The last check asks the system for the wide name itself, so a name garbled the same way
  // in writing and reading would still be caught.
  ScratchDir dir;
  const fs::path folder = dir.path() / fs::path(L"Spiele \u00c4\u00f6\u00fc \u65e5\u672c");
  ASSERT_TRUE(ensure_private_dir(folder).ok());
  const fs::path file = folder / fs::path(L"\u00e9t\u00e9.json");
  ASSERT_TRUE(replace_file_contents(file, "{}").ok());
  EXPECT_EQ(read_whole_file(file).value(), "{}");
  EXPECT_EQ(base::path_text(file.filename()), "\u00e9t\u00e9.json");
  EXPECT_TRUE(fs::exists(folder / L"\u00e9t\u00e9.json"));
}

// A reader that shares nothing keeps the old file in place; the write fails,
// leaves neither a half file nor a temporary behind, and works once it is closed.
TEST(ReplaceFile, FileHeldOpenWithoutSharingIsNotReplaced) {
  ScratchDir dir;
  const auto path = dir / "settings.json";
  write_file(path, "old");
  // The third argument, 0, shares nothing, so other opens of the file fail while this handle
  // exists. It must be closed before read_file below, which would be shut out as well.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(replace_file_contents(path, "new").ok());
  CloseHandle(held);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  ASSERT_TRUE(replace_file_contents(path, "new").ok());
  EXPECT_EQ(read_file(path), "new");
}

// Names differing only in case are one file.
TEST(ReplaceFile, CaseInsensitiveNamesReplaceTheSameFile) {
  ScratchDir dir;
  write_file(dir / "Options.txt", "a");
  // The one entry that remains is then read through a third spelling of the name.
  ASSERT_TRUE(replace_file_contents(dir / "OPTIONS.TXT", "b").ok());
  EXPECT_EQ(entries_in(dir.path()), 1u);
  EXPECT_EQ(read_file(dir / "options.txt"), "b");
}

// Paths longer than MAX_PATH work through the \\?\ form.
TEST(ReplaceFile, LongPathThroughTheVerbatimPrefix) {
  ScratchDir dir;
  // Windows does not normalise paths with this prefix, so the path must already be absolute and
  // use backslashes.
  fs::path deep = L"\\\\?\\" + fs::absolute(dir.path()).make_preferred().wstring();
  // Twelve names of 30 letters with their separators add 372 characters, which is well past
  // MAX_PATH (260), while each name stays within the limit for a single one.
  for (int i = 0; i < 12; ++i) deep /= std::wstring(30, static_cast<wchar_t>(L'a' + i));
  ASSERT_GT(deep.native().size(), 300u);
  ASSERT_TRUE(ensure_private_dir(deep).ok());
  ASSERT_TRUE(replace_file_contents(deep / "file.txt", "deep").ok());
  EXPECT_EQ(read_whole_file(deep / "file.txt").value(), "deep");
}

// The programs carry a manifest that makes UTF-8 their code page, so narrow
// C runtime calls take UTF-8 names too.
TEST(WindowsManifest, NarrowCallsTakeUtf8) {
  // A code page other than UTF-8 would make fopen read the narrow name wrongly. Reading the file
  // back through its wide path then proves that both names mean the same file.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  ScratchDir dir;
  const fs::path file = dir.path() / fs::path(L"\u00c4rger \u65e5.txt");
  const std::string narrow = base::path_text(file);
  std::FILE* out = std::fopen(narrow.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("x", out);
  std::fclose(out);
  EXPECT_EQ(read_whole_file(file).value(), "x");
}

TEST(PrivateDir, CreatesAndRefusesAFile) {
  ScratchDir dir;
  ASSERT_TRUE(ensure_private_dir(dir / "a/b/private").ok());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/private"));
  // Asking again for a folder that already exists must succeed, so callers need not check first.
  ASSERT_TRUE(ensure_private_dir(dir / "a/b/private").ok());
  write_file(dir / "file", "f");
  EXPECT_FALSE(ensure_private_dir(dir / "file").ok());
}

// The SIDs (as text) that the object's access list lets in; denials aside.
std::set<std::wstring> allowed_sids(const fs::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::set<std::wstring> out;
  // The list returned in dacl points into the descriptor, so freeing sd at the end releases both,
  // and dacl must not be used after that.
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS) {
    return {L"(unreadable)"};
  }
  // A missing list grants access to everyone, while an empty one grants it to nobody. The marker
  // keeps the two apart, since an empty list gives an empty set.
  if (!dacl) out.insert(L"(no list: everyone)");
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    LPWSTR text = nullptr;
    // SidStart is the first part of a SID stored inside the entry itself, so its address serves as
    // the SID pointer. The text is allocated by the system and must go back through LocalFree.
    ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text);
    out.insert(text);
    LocalFree(text);
  }
  LocalFree(sd);
  return out;
}

std::wstring user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // The result is a TOKEN_USER followed by the SID it points to, both in this buffer, so the
  // buffer must outlive the conversion below. A SID takes at most 68 bytes, so 256 is enough. The
  // token can be closed earlier because the data has been copied out.
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::wstring out = text;
  LocalFree(text);
  return out;
}

// The owner pointer leads into the descriptor, so sd is freed only after the SID has been turned
// into text. On failure the marker text cannot equal a real SID.
std::wstring owner_sid(const fs::path& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return L"(unreadable)";
  }
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(owner, &text);
  std::wstring out = text;
  LocalFree(text);
  LocalFree(sd);
  return out;
}

// Wine keeps no access lists of its own: it shows and sets a file's Unix mode
// bits, so what these cases can see there is whether others (Everyone) get in.
TEST(PrivateDir, WindowsMadeAndNarrowedForTheUserAndSystemOnly) {
  ScratchDir dir;
  // S-1-5-18 is the local system account. The sets are compared whole, so an additional SID fails
  // the test just as a missing one does.
  const std::set<std::wstring> private_list{user_sid(), L"S-1-5-18"};
  ASSERT_TRUE(ensure_private_dir(dir / "made" / "private").ok());
  EXPECT_EQ(allowed_sids(dir / "made" / "private"), private_list);
  // A folder of ours that others can read is narrowed.
  ASSERT_TRUE(CreateDirectoryW((dir / "wide").c_str(), nullptr));
  const auto before = allowed_sids(dir / "wide");
  // Where new folders already get exactly this list, narrowing would change nothing and the check
  // below would prove nothing.
  if (before == private_list) GTEST_SKIP() << "new folders are private here already; nothing to narrow";
  auto narrowed = ensure_private_dir(dir / "wide");
  ASSERT_TRUE(narrowed.ok()) << narrowed.error();
  EXPECT_EQ(allowed_sids(dir / "wide"), private_list);
}

TEST(PrivateDir, WindowsFolderOfAnotherOwnerIsRefusedAndLeftAlone) {
  // Made by the build (as root, owned by "nobody"): wine shows the Unix owner.
  const fs::path foreign = ZR_FOREIGN_OWNED_DIR;
  ASSERT_TRUE(fs::is_directory(foreign));
  // With the same owner on both sides there is no foreign folder to refuse, so the test is
  // skipped.
  if (owner_sid(foreign) == user_sid())
    GTEST_SKIP() << "the build could not give the folder another owner (not root)";
  const auto before = allowed_sids(foreign);
  auto refused = ensure_private_dir(foreign);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Refusing the folder " + base::path_text(foreign) + ": it belongs to another user.");
  // The owner has to be checked before the access list is changed; otherwise a refused folder
  // could come back already narrowed.
  EXPECT_EQ(allowed_sids(foreign), before);
}

TEST(ReplaceFile, WindowsPrivateModeLetsInOnlyTheUserAndSystem) {
  ScratchDir dir;
  const std::set<std::wstring> private_list{user_sid(), L"S-1-5-18"};
  ReplaceOptions settings;
  settings.mode = 0600;
  settings.exact_mode = true;
  ASSERT_TRUE(replace_file_contents(dir / "settings.json", "{}", settings).ok());
  EXPECT_EQ(allowed_sids(dir / "settings.json"), private_list);
  // The second write replaces an existing private file, and the new file must get the private list
  // again.
  ASSERT_TRUE(replace_file_contents(dir / "settings.json", "{\"a\":1}", settings).ok());
  EXPECT_EQ(read_file(dir / "settings.json"), "{\"a\":1}");
  EXPECT_EQ(allowed_sids(dir / "settings.json"), private_list);
  // Any other mode takes the folder's list, as a file made there by hand does.
  write_file(dir / "by-hand.txt", "x");
  // What a new file inherits differs between machines, so the expected list comes from a file made
  // in the same folder and not from a constant.
  ASSERT_TRUE(replace_file_contents(dir / "shared.txt", "x").ok());
  EXPECT_EQ(allowed_sids(dir / "shared.txt"), allowed_sids(dir / "by-hand.txt"));
}

TEST(FreeSpace, DriveRoot) {
  auto root = volume_space("C:\\");
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_GT(root->total_bytes, 0u);
  // Neither of the two last folders exists, so the query has to climb up to the drive root.
  auto below = volume_space("C:\\zr-not-there\\deeper");
  ASSERT_TRUE(below.ok()) << below.error();
  EXPECT_EQ(below->total_bytes, root->total_bytes);
}
#endif

// The fixed "<name>.tmp" temporary: one a cut write left is replaced, a folder
// there fails the write before the file is touched.
TEST(ReplaceFile, FixedSiblingName) {
  ScratchDir dir;
  const ReplaceOptions fixed{.fixed_sibling = true};
  write_file(dir / "list.dat", "old");
  // Stands for what an interrupted write left behind. It must be overwritten and then renamed
  // away, which leaves list.dat as the only entry.
  write_file(dir / "list.dat.tmp", "cut short");
  ASSERT_FALSE(replace_file(dir / "list.dat", "new", fixed));
  EXPECT_EQ(read_file(dir / "list.dat"), "new");
  EXPECT_EQ(entries_in(dir.path()), 1u);

  // The folder under the temporary's name is not empty, so it cannot be removed as an empty folder
  // would be. The failure must name the stage that writes the temporary, and the inner folder must
  // survive.
  fs::create_directories(dir / "list.dat.tmp" / "keep");
  const auto failure = replace_file(dir / "list.dat", "newer", fixed);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stage, ReplaceStage::write_temporary);
  EXPECT_EQ(read_file(dir / "list.dat"), "new");
  EXPECT_TRUE(fs::is_directory(dir / "list.dat.tmp" / "keep"));
}

// Passed in place of the real rename. It touches nothing and reports a busy target, so the failure
// after a finished temporary can be tested on any system.
std::error_code refuse_rename(const fs::path&, const fs::path&) {
  return std::make_error_code(std::errc::device_or_resource_busy);
}

TEST(ReplaceFile, ARefusedRenameLeavesTheFileAndNoTemporary) {
  ScratchDir dir;
  write_file(dir / "f", "old");
  // Runs once with a distinct temporary name and once with the fixed one, as both must be cleaned
  // up after a refused rename.
  for (const bool fixed : {false, true}) {
    const auto failure = replace_file(dir / "f", "new", {.fixed_sibling = fixed, .rename = &refuse_rename});
    ASSERT_TRUE(failure) << fixed;
    EXPECT_EQ(failure->stage, ReplaceStage::rename);
    // Comparing with std::errc matches by meaning, so the test does not depend on a platform's
    // error number.
    EXPECT_EQ(failure->error, std::errc::device_or_resource_busy);
    EXPECT_EQ(read_file(dir / "f"), "old");
    EXPECT_EQ(entries_in(dir.path()), 1u) << fixed;
  }
}

#ifndef _WIN32
TEST(ReplaceFile, KeepsTheModeOfAnotherFileExactly) {
  ScratchDir dir;
  write_file(dir / "source", "s");
  ::chmod((dir / "source").c_str(), 0640);
  // This mask would cut both 0640 and 0644 down to 0600 at creation, so the expected modes appear
  // only if they are set regardless of the mask.
  const mode_t old_mask = ::umask(0077);
  ASSERT_FALSE(replace_file(dir / "copy", "s", {.keep_mode_of = dir / "source"}));
  // No such file: `mode`, exactly as well.
  ASSERT_FALSE(replace_file(dir / "other", "o", {.mode = 0644, .keep_mode_of = dir / "missing"}));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "copy"), 0640u);
  EXPECT_EQ(mode_of(dir / "other"), 0644u);
}

TEST(WriteDestination, FollowsLinksToFilesOnly) {
  ScratchDir dir;
  write_file(dir / "real", "r");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "real", dir / "to_file");
  fs::create_symlink(dir / "folder", dir / "to_folder");
  fs::create_symlink("/dev/null", dir / "to_device");
  // A followed link comes back as a fully resolved path, so the expected value starts from the
  // resolved scratch folder. Paths that are not followed come back as they were given, hence the
  // plain dir in the other checks.
  const fs::path root = fs::canonical(dir.path());
  EXPECT_EQ(write_destination(dir / "to_file"), root / "real");
  EXPECT_EQ(write_destination(dir / "to_folder"), dir / "to_folder");
  EXPECT_EQ(write_destination(dir / "to_device"), dir / "to_device");
  EXPECT_EQ(write_destination(dir / "real"), dir / "real");
}

TEST(IsOwnFolder, OnlyARealFolderOfThisUser) {
  ScratchDir dir;
  fs::create_directories(dir / "mine");
  write_file(dir / "file", "f");
  fs::create_directory_symlink(dir / "mine", dir / "link");
  // The folder passes, but a link to that same folder does not: the check looks at the entry
  // itself and not at where it leads.
  EXPECT_TRUE(is_own_folder(dir / "mine"));
  EXPECT_FALSE(is_own_folder(dir / "link"));
  EXPECT_FALSE(is_own_folder(dir / "file"));
  EXPECT_FALSE(is_own_folder(dir / "missing"));
  // Another user's folder can be made only with the right to give it away.
  if (::geteuid() == 0) {
    // The owner is the only difference from the accepted folder above, so a refusal here must come
    // from the owner check.
    fs::create_directories(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(is_own_folder(dir / "theirs"));
  }
}
#endif

}  // namespace
}  // namespace zr::platform
