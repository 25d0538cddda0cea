/*
 * Runs the file operations of the settings code on real scratch folders: making folders, measuring
 * free space, copying, moving and counting. A test builds a small tree, calls the operation and
 * often compares the whole result through tree(), so a leftover or lost entry fails as surely as
 * wrong content. Moves between volumes need a second file system and are skipped where there is
 * none. Cases that rest on symbolic links, long paths or a mounted volume are left out on Windows.
 */
#include "installer/settings/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "base/text.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#endif

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Every entry below `root` as "rel" (file: "rel=content", folder: "rel/").
std::set<std::string> tree(const fs::path& root) {
  // A set, because the order in which a folder is walked is not fixed.
  std::set<std::string> out;
  // A default-built iterator marks the end. The walk does not enter linked folders, so a link to a
  // folder shows up as one entry with nothing below it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    // Must be asked first: is_directory() follows links, so a linked folder would be listed as a
    // real one, and a dangling link would be read as a file.
    if (it->is_symlink())
      out.insert(rel + "@");
    else if (it->is_directory())
      out.insert(rel + "/");
    else
      out.insert(rel + "=" + read_file(it->path()));
  }
  return out;
}

#ifndef _WIN32
// A folder on another filesystem than the scratch folders, for cross-device moves.
class OtherVolume {
 public:
  // mkdtemp writes the final name into the array it is given, so this cannot be a string literal.
  // On failure path_ stays empty, which the tests check before they use the folder.
  OtherVolume() {
    char templ[] = "/dev/shm/zr-settings-XXXXXX";
    if (const char* made = ::mkdtemp(templ)) path_ = made;
  }
  // Uses the error_code form because a destructor must not throw; what cannot be removed is left
  // behind.
  ~OtherVolume() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  fs::path operator/(const char* rel) const { return path_ / rel; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A rename works only within one device, so this tells whether a move can be tested as a copy. It
// is also false when either path cannot be read.
bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}
#endif

TEST(EnsureDir, CreatesTreesAndReportsWhatIsInTheWay) {
  ScratchDir dir;
  EXPECT_TRUE(ensure_dir(dir / "a/b/c").ok());
  // Once more on the same path: a folder that is already there is a success.
  EXPECT_TRUE(ensure_dir(dir / "a/b/c").ok());
  write_file(dir / "file", "f");
  auto onto_file = ensure_dir(dir / "file");
  ASSERT_FALSE(onto_file.ok());
  EXPECT_NE(onto_file.error().find("(os error"), std::string::npos);
  EXPECT_FALSE(ensure_dir(dir / "file/below").ok());
  EXPECT_FALSE(ensure_dir("").ok());
}

TEST(HasFreeSpace, ComparesWithTheVolumesFreeBytes) {
  // /proc always reports 0 free bytes: 0 needed fits exactly, 1 does not.
  EXPECT_TRUE(has_free_space("/proc", 0));
  EXPECT_FALSE(has_free_space("/proc", 1));
  // A folder that does not exist yet still gets a measured answer, unlike the empty path below,
  // which can only be let through.
  EXPECT_FALSE(has_free_space("/proc/not/there", 1));
  EXPECT_TRUE(has_free_space("", UINT64_MAX));  // cannot be checked: never blocks
  ScratchDir dir;
  EXPECT_TRUE(has_free_space(dir / "new/folder", 1));
  EXPECT_FALSE(has_free_space(dir.path(), UINT64_MAX));
}

TEST(CopyFileReplace, ReplacesCreatesParentsAndKeepsContent) {
  ScratchDir dir;
  // The length is given because the text holds a NUL byte: 3 + 1 + 5 = 9 bytes. Without it the
  // string would end after "new".
  write_file(dir / "src.bin", std::string("new\0bytes", 9));
  // Longer than the new content, 11 bytes against 9, so an overwrite that did not cut the file
  // would leave a tail.
  write_file(dir / "dst.bin", "old old old");
  ASSERT_TRUE(copy_file_replace(dir / "src.bin", dir / "dst.bin").ok());
  EXPECT_EQ(read_file(dir / "dst.bin"), std::string("new\0bytes", 9));
  ASSERT_TRUE(copy_file_replace(dir / "src.bin", dir / "x/y/z.bin").ok());
  EXPECT_EQ(read_file(dir / "x/y/z.bin"), std::string("new\0bytes", 9));
  EXPECT_EQ(read_file(dir / "src.bin"), std::string("new\0bytes", 9));
}

TEST(CopyFileReplace, MissingSourceLeavesTheDestinationIntact) {
  ScratchDir dir;
  write_file(dir / "out/dst.txt", "precious");
  auto missing = copy_file_replace(dir / "missing.txt", dir / "out/dst.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  fs::create_directory(dir / "a_folder");
  EXPECT_FALSE(copy_file_replace(dir / "a_folder", dir / "out/dst.txt").ok());
  // Covers both failed copies at once: the old content is intact and no temporary file was left
  // beside it.
  EXPECT_EQ(tree(dir / "out"), (std::set<std::string>{"dst.txt=precious"}));
}

TEST(CopyFileReplace, FolderAtTheDestinationFails) {
  ScratchDir dir;
  write_file(dir / "src.txt", "s");
  write_file(dir / "dst/inside.txt", "i");
  // A folder is neither replaced by the file nor used as the place to put it in.
  EXPECT_FALSE(copy_file_replace(dir / "src.txt", dir / "dst").ok());
  EXPECT_EQ(tree(dir / "dst"), (std::set<std::string>{"inside.txt=i"}));
  EXPECT_FALSE(copy_file_replace(dir / "src.txt", dir / "src.txt/below").ok());  // parent is a file
}

TEST(CopyDirRecursive, MissingSourceCreatesNothing) {
  ScratchDir dir;
  // Nothing to copy counts as success, both for a missing source and, below, for a source that is
  // a file. An ok() therefore does not prove that the destination exists.
  EXPECT_TRUE(copy_dir_recursive(dir / "missing", dir / "dest").ok());
  EXPECT_FALSE(fs::exists(dir / "dest"));
  write_file(dir / "a_file", "f");
  EXPECT_TRUE(copy_dir_recursive(dir / "a_file", dir / "dest").ok());
  EXPECT_FALSE(fs::exists(dir / "dest"));
}

TEST(CopyDirRecursive, CopiesEmptyFoldersAndMergesIntoTheDestination) {
  ScratchDir dir;
  write_file(dir / "src/mods/a.jar", "A");
  write_file(dir / "src/config/deep/b.cfg", "B");
  fs::create_directories(dir / "src/empty/nested");
  write_file(dir / "dst/mods/a.jar", "old A");
  write_file(dir / "dst/mods/keep.jar", "K");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst").ok());
  // The file on both sides takes the source's content, the one found only in the destination
  // stays, and empty folders are made too.
  EXPECT_EQ(tree(dir / "dst"),
            (std::set<std::string>{"mods/", "mods/a.jar=A", "mods/keep.jar=K", "config/", "config/deep/",
                                   "config/deep/b.cfg=B", "empty/", "empty/nested/"}));
}

// A game folder's config may link to shared files elsewhere: the copy keeps
// the links as links and never reads through them.
#ifndef _WIN32  // no symbolic links from the Windows runtime
TEST(CopyDirRecursive, LinksAreRecreatedAsLinksAndNeverFollowed) {
  ScratchDir dir;
  ScratchDir outside;
  write_file(outside / "target.txt", "T");
  write_file(outside / "shared/big.cfg", "B");
  write_file(dir / "src/real.txt", "R");
  fs::create_symlink(outside / "target.txt", dir / "src/link.txt");
  fs::create_directory_symlink(outside / "shared", dir / "src/shared");
  fs::create_symlink("real.txt", dir / "src/relative");
  fs::create_symlink(dir / "nowhere", dir / "src/dangling");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst").ok());
  // Had a link been followed, "shared/" and "shared/big.cfg=B" would stand here in place of
  // "shared@".
  EXPECT_EQ(tree(dir / "dst"),
            (std::set<std::string>{"real.txt=R", "link.txt@", "shared@", "relative@", "dangling@"}));
  EXPECT_EQ(fs::read_symlink(dir / "dst/shared"), outside / "shared");
  // The link's text is taken over unchanged, so the relative link now leads to the copy of
  // real.txt, while absolute links keep their old targets.
  EXPECT_EQ(fs::read_symlink(dir / "dst/relative"), "real.txt");
  EXPECT_EQ(fs::read_symlink(dir / "dst/dangling"), dir / "nowhere");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // An entry that is itself a link is copied as the link.
  ASSERT_TRUE(copy_entry(dir / "src/shared", dir / "single").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "single"));
}

#endif

// The backup folder lies below the folder being copied. `.backups` itself is recreated in the
// copy, but `latest` is left out of it; otherwise the copy would keep finding its own output.
TEST(CopyDirRecursive, DestinationInsideTheSourceIsNotCopiedIntoItself) {
  ScratchDir dir;
  write_file(dir / "game/mods/a.jar", "A");
  ASSERT_TRUE(copy_dir_recursive(dir / "game", dir / "game/.backups/latest").ok());
  EXPECT_EQ(tree(dir / "game/.backups/latest"),
            (std::set<std::string>{"mods/", "mods/a.jar=A", ".backups/"}));
}

// Only the failure is checked here, not what the destination holds after it.
TEST(CopyDirRecursive, StopsAtTheFirstFailure) {
  ScratchDir dir;
  write_file(dir / "src/sub/file.txt", "x");
  write_file(dir / "dst/sub", "a file where the folder must go");
  EXPECT_FALSE(copy_dir_recursive(dir / "src", dir / "dst").ok());
}

// Every name the file system takes is copied and moved, up to its 255-byte
// limit (the temporary name beside it must fit too); a failure deep in a tree
// names the file.
#ifndef _WIN32  // whole paths beyond 260 characters need long-path support there
TEST(CopyDirRecursive, NamesUpToTheLimitAndFailuresNameTheFile) {
  ScratchDir dir;
  std::vector<std::string> names;
  // Sixteen names of 240 to 255 bytes, so those at the upper end leave no room for a suffix on a
  // temporary name.
  for (std::size_t n = 240; n <= 255; ++n) names.push_back(std::string(n - 4, 'c') + ".cfg");
  // 127 two-byte letters and one more byte: the temporary name must not cut a letter.
  std::string accented;
  for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";
  names.push_back(accented + "x");
  // Each file holds its own name, so content that lands under a wrong name is noticed.
  for (const auto& name : names) write_file(dir / "src/sub" / base::path_from_utf8(name), name);
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "copy").ok());
  ASSERT_TRUE(copy_file_replace(dir / "src/sub" / base::path_from_utf8(names[10]),
                                dir / "one" / base::path_from_utf8(names[10]))
                  .ok());
  ASSERT_TRUE(move_path(dir / "copy", dir / "moved").ok());
  for (const auto& name : names)
    EXPECT_EQ(read_file(dir / "moved/sub" / base::path_from_utf8(name)), name) << name.size();
  EXPECT_EQ(read_file(dir / "one" / base::path_from_utf8(names[10])), names[10]);
  std::size_t left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // Counts temporary files left anywhere in the scratch folder by the copies and the move.
    left += entry.path().extension() == ".tmp";
  }
  EXPECT_EQ(left, 0u);

  // A folder with something in it stands where the first file must go, so that file cannot be
  // written.
  fs::create_directories(dir / "blocked/sub" / base::path_from_utf8(names[0]) / "child");
  auto failed = copy_dir_recursive(dir / "src", dir / "blocked");
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 tests for a prefix: the message must begin with the path below the
  // source, then a colon.
  EXPECT_EQ(failed.error().rfind(base::path_text(fs::path("sub") / base::path_from_utf8(names[0])) + ": ", 0),
            0u)
      << failed.error();
}
#endif

TEST(MoveDir, RenamesOrMergesIntoAnExistingFolder) {
  ScratchDir dir;
  write_file(dir / "a/one.txt", "1");
  ASSERT_TRUE(move_dir(dir / "a", dir / "b").ok());
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "b/one.txt"), "1");

  write_file(dir / "c/two.txt", "2");
  write_file(dir / "c/one.txt", "new 1");
  // The target exists now, so the folders are merged: the file on both sides takes the moved
  // content, and the source folder is gone afterwards.
  ASSERT_TRUE(move_dir(dir / "c", dir / "b").ok());
  EXPECT_FALSE(fs::exists(dir / "c"));
  EXPECT_EQ(tree(dir / "b"), (std::set<std::string>{"one.txt=new 1", "two.txt=2"}));

  EXPECT_TRUE(move_dir(dir / "missing", dir / "elsewhere").ok());
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

#ifndef _WIN32
TEST(MoveDir, AcrossVolumesCopiesThenRemoves) {
  ScratchDir dir;
  OtherVolume other;
  // On a single device the move would be a plain rename, and the copy and removal meant here would
  // not run.
  if (other.path().empty() || same_device(dir.path(), other.path()))
    GTEST_SKIP() << "no second filesystem at /dev/shm";
  write_file(dir / "snap/mods/m.jar", "M");
  ASSERT_TRUE(move_dir(dir / "snap", other / "snap").ok());
  EXPECT_FALSE(fs::exists(dir / "snap"));
  EXPECT_EQ(tree(other / "snap"), (std::set<std::string>{"mods/", "mods/m.jar=M"}));
}

TEST(MovePath, FilesAndFoldersAcrossVolumes) {
  ScratchDir dir;
  OtherVolume other;
  if (other.path().empty() || same_device(dir.path(), other.path()))
    GTEST_SKIP() << "no second filesystem at /dev/shm";
  write_file(dir / "options.txt", "fov:90");
  // Neither "deep" nor "parent" exists yet; the move makes them.
  ASSERT_TRUE(move_path(dir / "options.txt", other / "deep/parent/options.txt").ok());
  EXPECT_FALSE(fs::exists(dir / "options.txt"));
  EXPECT_EQ(read_file(other / "deep/parent/options.txt"), "fov:90");

  write_file(dir / "kubejs/scripts/a.js", "js");
  fs::create_symlink("a.js", dir / "kubejs/scripts/alias.js");
  ASSERT_TRUE(move_path(dir / "kubejs", other / "kubejs").ok());
  EXPECT_FALSE(fs::exists(dir / "kubejs"));
  EXPECT_EQ(tree(other / "kubejs"),
            (std::set<std::string>{"scripts/", "scripts/a.js=js", "scripts/alias.js@"}));
  // Nothing but the moved entry is left beside it (the copy went through a temporary name).
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(other.path())) beside.insert(e.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"deep", "kubejs"}));
}
#endif

TEST(MovePath, SameVolumeReplacesFilesAndIgnoresMissingSources) {
  ScratchDir dir;
  write_file(dir / "new.dat", "new");
  write_file(dir / "to/servers.dat", "old");
  ASSERT_TRUE(move_path(dir / "new.dat", dir / "to/servers.dat").ok());
  EXPECT_EQ(read_file(dir / "to/servers.dat"), "new");
  // A missing source is a success without effect: not even the parent folder of the target is
  // made.
  EXPECT_TRUE(move_path(dir / "missing", dir / "x/y").ok());
  EXPECT_FALSE(fs::exists(dir / "x"));
#ifndef _WIN32
  fs::create_symlink(dir / "nothing", dir / "dangling");
  EXPECT_TRUE(move_path(dir / "dangling", dir / "moved").ok());  // the link itself moves
  EXPECT_TRUE(fs::is_symlink(dir / "moved"));
  // symlink_status looks at the link itself. A plain exists() follows it and would be false for a
  // dangling link even if the link were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dangling")));
#endif
  write_file(dir / "f", "f");
  write_file(dir / "blocker", "a file where the parent folder must go");
  // A move that fails must leave its source where it was.
  EXPECT_FALSE(move_path(dir / "f", dir / "blocker/f").ok());
  EXPECT_TRUE(fs::exists(dir / "f"));
}

TEST(CountFiles, AllDepthsWithoutFoldersOrLinks) {
  ScratchDir dir;
  write_file(dir / "a", "1");
  write_file(dir / "b", "2");
  write_file(dir / "sub/c", "3");
  fs::create_directories(dir / "empty");
#ifndef _WIN32
  fs::create_symlink(dir / "a", dir / "link");
#endif
  // The three are a, b and sub/c; the empty folder and the link do not count.
  EXPECT_EQ(count_files(dir.path()), 3u);
  EXPECT_EQ(count_files(dir / "missing"), 0u);
  // A path that is a file holds no files, so it gives 0 and not 1.
  EXPECT_EQ(count_files(dir / "a"), 0u);
}

#ifndef _WIN32
// A copy that runs out of room says so, naming the file and its folder, and
// leaves the old file and no temporary behind; the system's short copy would
// otherwise read as an input/output error of a failing disk.
TEST(CopyFileReplace, FullVolumeIsToldAsSuch) {
  ScratchDir dir;
  zr::testing::SmallVolume volume(dir / "small", std::uint64_t{256} * 1024);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Twice the size of the 256 KiB volume, so the copy must run out of room on the way.
  write_file(dir / "big.jar", std::string(std::size_t{512} * 1024, 'b'));
  write_file(volume.path() / "mods/big.jar", "old");
  const auto copied = copy_file_replace(dir / "big.jar", volume.path() / "mods/big.jar");
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error(),
            "Not enough free disk space to write big.jar in " + (volume.path() / "mods").string() + ".");
  EXPECT_EQ(read_file(volume.path() / "mods/big.jar"), "old");
  // Exactly one entry, the old file, means that the partly written copy was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(volume.path() / "mods"), fs::directory_iterator()), 1);
  // Deep in a folder copy the file is named with its place in the tree.
  write_file(dir / "tree/config/sub/big.cfg", std::string(std::size_t{512} * 1024, 'c'));
  const auto tree_copy = copy_dir_recursive(dir / "tree", volume.path() / "snapshot");
  ASSERT_FALSE(tree_copy.ok());
  // The prefix is the path below the source folder; the message itself names just the file and the
  // folder it was to go to.
  EXPECT_EQ(tree_copy.error(), "config/sub/big.cfg: Not enough free disk space to write big.cfg in " +
                                   (volume.path() / "snapshot/config/sub").string() + ".");
}
#endif

}  // namespace
}  // namespace zr::settings
