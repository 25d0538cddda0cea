/*
 * Checks how a program name is turned into a path, with separate cases for POSIX and Windows.
 * find_executable_in takes the search list as an argument, while find_executable reads PATH; both
 * may try the extensions in PATHEXT. Scratch folders hold candidates that must be passed over
 * before the one that should win. Environment variables and the current folder belong to the whole
 * process, so the tests change them for a short time and put them back.
 */
#include "platform/exec_lookup.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;

// Creates missing parent folders first. On POSIX the mode is set explicitly, so the umask cannot
// alter which files count as executable; on Windows the flag has no effect.
void make_program(const fs::path& path, bool executable = true) {
  fs::create_directories(path.parent_path());
  zr::testing::write_file(path, "#!/bin/sh\nexit 0\n");
#ifndef _WIN32
  ::chmod(path.c_str(), executable ? 0755 : 0644);
#else
  (void)executable;
#endif
}

#ifndef _WIN32
TEST(FindExecutable, FirstExecutableInPathOrderWins) {
  ScratchDir dir;
  make_program(dir / "a/tool", false);     // not executable: skipped
  fs::create_directories(dir / "b/tool");  // a folder: skipped
  make_program(dir / "c/tool");
  make_program(dir / "d/tool");
  // The double colon adds an empty entry between a and b, which must not end the search. Both c
  // and d hold a usable program, and the earlier one wins.
  const std::string search = (dir / "a").string() + "::" + (dir / "b").string() + ":" + (dir / "c").string() +
                             ":" + (dir / "d").string();
  EXPECT_EQ(find_executable_in("tool", search), dir / "c/tool");
  EXPECT_FALSE(find_executable_in("missing", search));
  EXPECT_FALSE(find_executable_in("", search));
}

TEST(FindExecutable, ReadsPathAndTriesPathext) {
  ScratchDir dir;
  make_program(dir / "bin/msiexec.exe");
  ScopedEnv path("PATH", (dir / "bin").c_str());
  {
    // Without PATHEXT the bare name does not match msiexec.exe. With ".COM;.exe" the second
    // extension completes it; its lower case matters where file names are case-sensitive.
    ScopedEnv pathext("PATHEXT", nullptr);
    EXPECT_FALSE(find_executable("msiexec"));
  }
  ScopedEnv pathext("PATHEXT", ".COM;.exe");
  EXPECT_EQ(find_executable("msiexec"), dir / "bin/msiexec.exe");
}

TEST(FindExecutable, NameWithSlashIsCheckedAsGiven) {
  ScratchDir dir;
  make_program(dir / "prog");
  // The search list is empty, so a result can come only from the path as given.
  EXPECT_EQ(find_executable_in((dir / "prog").string(), ""), dir / "prog");
  EXPECT_FALSE(find_executable_in((dir / "nothing").string(), ""));
}

TEST(FindExecutable, EmptyPathEntryDoesNotMeanCurrentFolder) {
  ScratchDir dir;
  make_program(dir / "here");
  std::error_code ec;
  // The old folder is restored before the scratch folder goes away. The check in between is an
  // EXPECT, so a failure there still reaches the restoring line.
  auto old = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_FALSE(find_executable_in("here", ":"));
  fs::current_path(old);
}

#else
// Windows: ';' separates PATH entries, a program is known by its PATHEXT
// extension, names match whatever their case, and drive letters are no separators.
TEST(FindExecutable, WindowsPathOrderAndExtensions) {
  ScratchDir dir;
  make_program(dir / "a/tool");                // no extension: not a program here
  fs::create_directories(dir / "b/tool.exe");  // a folder: skipped
  make_program(dir / "c/TOOL.EXE");
  make_program(dir / "d/tool.exe");
  // The entry for b is wrapped in quotes, which must be stripped for the lookup, and an empty
  // entry stands before it.
  const std::string search = (dir / "a").string() + ";;\"" + (dir / "b").string() + "\";" +
                             (dir / "c").string() + ";" + (dir / "d").string();
  ScopedEnv pathext("PATHEXT", ".COM;.EXE;.BAT");
  auto found = find_executable_in("tool", search);
  ASSERT_TRUE(found);
  // Compares the files, not the spelling, since the found path may take its letter case from the
  // searched name and PATHEXT.
  EXPECT_TRUE(fs::equivalent(*found, dir / "c/TOOL.EXE"));
  EXPECT_TRUE(find_executable_in("tool.exe", search));
  EXPECT_FALSE(find_executable_in("missing", search));
  // A full path with a drive letter is checked as given.
  const std::string full = fs::absolute(dir / "d/tool.exe").string();
  // Makes sure the path really has a drive letter, so the next check covers a colon within a name.
  // The last check shows that a full path still needs a known extension.
  ASSERT_EQ(full[1], ':');
  EXPECT_EQ(find_executable_in(full, ""), fs::path(full));
  EXPECT_FALSE(find_executable_in(fs::absolute(dir / "a/tool").string(), ""));
}

TEST(FindExecutable, ReadsPathOnWindows) {
  ScratchDir dir;
  make_program(dir / "bin/msiexec.exe");
  ScopedEnv path("PATH", (dir / "bin").string().c_str());
  ScopedEnv pathext("PATHEXT", ".COM;.exe");
  EXPECT_EQ(find_executable("msiexec"), dir / "bin/msiexec.exe");
}
#endif

}  // namespace
}  // namespace zr::platform
