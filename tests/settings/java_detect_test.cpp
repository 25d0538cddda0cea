/*
 * Checks how an installed Java and a bundled Java installer are found. A home folder's name
 * becomes a version key; detect_java tries the configured path first, then the best key below the
 * vendor folder, then PATH, and answers an empty string when all fail. The fixture builds fake
 * homes in a scratch vendor folder and points PATH at an empty one, so a Java of the machine
 * cannot slip in. Some tests without the fixture also run the program that was found.
 */
#include "installer/settings/java_detect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/text.h"
#include "platform/exec_lookup.h"
#include "platform/process.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

struct KeyCase {
  const char* home;
  JavaVersionKey key;
};

TEST(JavaVersionKey, ReadsTheHomeFolderName) {
  const std::vector<KeyCase> cases = {
      {"jdk-17.0.9.9-hotspot", {true, 17, 0, 9, 0, 0}},
      {"jdk8u392-b08", {true, 8, 0, 0, 392, 0}},
      {"jdk-17.0.9+9", {true, 17, 0, 9, 0, 9}},
      {"jre-21.0.1.12-hotspot", {false, 21, 0, 1, 0, 0}},
      {"JDK-11", {true, 11, 0, 0, 0, 0}},
      {"java-17-openjdk-amd64", {true, 17, 0, 0, 0, 0}},
      {"jre1.8.0_401", {false, 1, 8, 0, 0, 0}},
      {"zulu 8 u 402", {false, 8, 0, 0, 402, 0}},
      {"jdk0u5-1.2", {true, 0, 0, 0, 5, 0}},  // update major 0: the dotted form decides, update stays
      {"jre-1000.2000.5+99999", {false, 999, 999, 5, 0, 9999}},
      {"jdk-8u9999999", {true, 8, 0, 0, 999999, 0}},
      {"jdk-1234567890123456789012345", {true, 0, 0, 0, 0, 0}},  // too long for 64 bits: 0
      {"java", {false, 0, 0, 0, 0, 0}},
      {"jdk-17.0.", {true, 17, 0, 0, 0, 0}},
      {"\xe2\x84\xaa-jd\xe2\x84\xaa", {true, 0, 0, 0, 0, 0}},  // KELVIN SIGN lowercases to k
  };
  for (const auto& c : cases) EXPECT_EQ(java_version_key(c.home), c.key) << c.home;
  // The JDK flag is compared before the major version, so JDK 11 beats JRE 21.
  EXPECT_GT(java_version_key("jdk-11"), java_version_key("jre-21"));
}

// A launcher's file name on this system: "java" here is java.exe on Windows.
std::string exe(const char* base) {
#ifdef _WIN32
  return std::string(base) + ".exe";
#else
  return base;
#endif
}

// empty_path_dir_ has to be declared before path_, whose initialiser reads it. Members are built
// in declaration order and destroyed in reverse, so the PATH override ends before the folder goes.
class JavaFixture : public ::testing::Test {
 protected:
  ScratchDir vendor_;
  ScratchDir empty_path_dir_;
  ScopedEnv path_{"PATH", empty_path_dir_.path().c_str()};

  // Plants a launcher below the vendor folder and answers its path. make_preferred gives the
  // separators of the system, because the tests compare paths as text.
  fs::path add_java(const std::string& home, const std::string& name = exe("java"), const char* bin = "bin") {
    const fs::path exe = (vendor_ / (home + "/" + bin + "/" + name)).make_preferred();
    write_file(exe, "#!/bin/sh\n");
#ifndef _WIN32
    ::chmod(exe.c_str(), 0755);
#endif
    return exe;
  }
  JavaSearch search() const { return JavaSearch{vendor_.path()}; }
};

TEST_F(JavaFixture, JdkRanksAboveEveryJre) {
  const auto jdk17 = add_java("jdk-17.0.9.9-hotspot");
  add_java("jre-21.0.1.12-hotspot");
  EXPECT_EQ(detect_java("", search()), base::path_text(jdk17));
}

TEST_F(JavaFixture, NewerVersionWins) {
  add_java("jdk-17.0.9.9-hotspot");
  const auto jdk21 = add_java("nested/jdk-21.0.1.12-hotspot");
  add_java("jdk-21.0.0.99-hotspot");
  EXPECT_EQ(detect_java("", search()), base::path_text(jdk21));
}

TEST_F(JavaFixture, SameKeyLaterModificationWins) {
  // Both launchers share one home and so one key, which leaves the modification time to decide.
  // Times are set 10 and 20 seconds past a base, so the outcome does not hang on file time
  // resolution.
  const auto java = add_java("jdk-17", exe("java"));
  const auto javaw = add_java("jdk-17", exe("javaw"));
  const auto base = fs::last_write_time(java);
  fs::last_write_time(javaw, base + std::chrono::seconds(10));
  EXPECT_EQ(detect_java("", search()), base::path_text(javaw));
  fs::last_write_time(java, base + std::chrono::seconds(20));
  EXPECT_EQ(detect_java("", search()), base::path_text(java));
  // Equal times: the first one the walk meets stays.
  fs::last_write_time(javaw, base + std::chrono::seconds(20));
  // Directory order is unspecified, so the expected file is read from an iteration of the same
  // folder instead of being assumed.
  fs::path first;
  for (const auto& entry : fs::directory_iterator((vendor_ / "jdk-17/bin").make_preferred())) {
    first = entry.path();
    break;
  }
  EXPECT_EQ(detect_java("", search()), base::path_text(first));
}

TEST_F(JavaFixture, WhatIsNoCandidate) {
  add_java("jdk-99", exe("java"), "lib");                           // outside a bin folder
  add_java("jdk-98", "java.sh");                                    // another name
  fs::create_directories(vendor_ / ("jdk-97/bin/" + exe("java")));  // a folder
#ifndef _WIN32
  ScratchDir real;
  write_file(real / "jdk-96/bin/java", "x");
  fs::create_directories(vendor_ / "jdk-96/bin");
  fs::create_symlink(real / "jdk-96/bin/java", vendor_ / "jdk-96/bin/java");  // a link
  fs::create_directory_symlink(real / "jdk-96", vendor_ / "linked-jdk-95");   // a linked home
#endif
  EXPECT_EQ(detect_java("", search()), "");
}

TEST_F(JavaFixture, ConfiguredPathComesFirst) {
  add_java("jdk-21");
  ScratchDir own;
  write_file(own / "notes.txt", "any file counts");
  EXPECT_EQ(detect_java("  " + base::path_text(own / "notes.txt") + "\t", search()),
            base::path_text(own / "notes.txt"));
  write_file(own / ("home/bin/" + exe("java")), "x");
  EXPECT_EQ(detect_java(base::path_text(own / "home"), search()),
            base::path_text(own / "home" / "bin" / exe("java")));
  write_file(own / ("w_home/bin/" + exe("javaw")), "x");  // only javaw: not taken from a home
  // An unusable configured path is no error; the search goes on to the vendor folder.
  const std::string vendor_java = base::path_text((vendor_ / ("jdk-21/bin/" + exe("java"))).make_preferred());
  EXPECT_EQ(detect_java(base::path_text(own / "w_home"), search()), vendor_java);
  EXPECT_EQ(detect_java(base::path_text(own / "missing"), search()), vendor_java);
  // A home whose name is not ASCII.
  const fs::path home = own.path() / base::path_from_utf8("J\xC3\xA4va \xD0\x96");
  write_file(home / "bin" / exe("java"), "x");
  EXPECT_EQ(detect_java(base::path_text(home), search()), base::path_text(home / "bin" / exe("java")));
}

TEST_F(JavaFixture, NothingAnywhereGivesEmpty) {
  EXPECT_EQ(detect_java("", JavaSearch{vendor_ / "missing"}), "");
  EXPECT_EQ(detect_java(" ", search()), "");
}

#ifdef _WIN32
TEST(DetectJava, WindowsVendorFolderIsTheFixedOne) {
  EXPECT_EQ(default_java_search().vendor_root, fs::path(L"C:\\Program Files\\Eclipse Adoptium"));
}

// java on PATH by its PATHEXT extension, after the vendor folder, and it runs.
TEST(DetectJava, WindowsJavaOnPathRuns) {
  ScratchDir dir;
  const fs::path java = dir.path() / "Java Home" / "bin" / "java.exe";
  // A stand-in for Java: it prints a version banner to stderr, as java -version does.
  zr::testing::write_stand_in(java, {.error_output = "openjdk version \"17.0.9\" 2023-10-17\n"});
  // The first PATH entry does not exist and the second is quoted; the lookup has to pass over the
  // one and strip the quotes of the other.
  ScopedEnv path(
      "PATH", (base::path_text(dir / "empty") + ";\"" + base::path_text(java.parent_path()) + "\"").c_str());
  const std::string found = detect_java("", JavaSearch{dir / "no vendor"});
  EXPECT_EQ(found, base::path_text(java));
  auto run = platform::run_and_capture({found, "-version"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  EXPECT_NE(run->output.find("openjdk version \"17.0.9\""), std::string::npos) << run->output;
  // A Java in the vendor folder comes first.
  write_file(dir / "vendor/jdk-21.0.1.12-hotspot/bin/java.exe", "x");
  EXPECT_EQ(detect_java("", JavaSearch{dir / "vendor"}),
            base::path_text((dir / "vendor/jdk-21.0.1.12-hotspot/bin/java.exe").make_preferred()));
}
#endif

#ifndef _WIN32
// The OpenJDK of this machine, found through PATH, actually runs.
TEST(DetectJava, RealJavaOnPath) {
  ScratchDir no_vendor;
  // The expected program is looked up in fixed folders, then PATH is narrowed to its folder so
  // that detect_java can only meet the same one.
  auto java = platform::find_executable_in("java", "/usr/bin:/bin:/usr/local/bin");
  ASSERT_TRUE(java) << "no java installed";
  ScopedEnv path("PATH", java->parent_path().c_str());
  const std::string found = detect_java("", JavaSearch{no_vendor / "none"});
  EXPECT_EQ(found, java->string());
  auto run = platform::run_and_capture({found, "-version"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  EXPECT_NE(run->output.find("version"), std::string::npos);
}

TEST(DetectJava, SystemVendorFolderGivesARunnableJava) {
  std::error_code ec;
  if (!fs::is_directory("/usr/lib/jvm", ec)) GTEST_SKIP() << "no /usr/lib/jvm";
  const std::string found = detect_java("");
  ASSERT_FALSE(found.empty());
  // The prefix shows that the result came from the vendor folder and not from PATH.
  EXPECT_TRUE(found.starts_with("/usr/lib/jvm/"));
  auto run = platform::run_and_capture({found, "-version"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
}

#endif

TEST(BundledJavaInstaller, NamesThatCount) {
  struct Case {
    const char* file;
    bool accepted;
  };
  // Case does not matter, and the match starts at the beginning of the name, so my-jdk.msi fails.
  // The extension is free for some names, such as jre and adoptiumX.txt. OpenJDK.msi passes while
  // openjdk17.msi does not, so not everything that begins with openjdk counts.
  const std::vector<Case> cases = {
      {"JDK-17_windows-x64.zip", true}, {"OpenJDK.msi", true}, {"temurin.msi", true},
      {"Java-Installer.EXE", true},     {"jre", true},         {"adoptiumX.txt", true},
      {"openjdk17.msi", false},         {"java.msi", false},   {"my-jdk.msi", false},
  };
  for (const auto& c : cases) {
    // A new folder per case keeps an accepted file from answering for the next case.
    ScratchDir dir;
    write_file(dir / "pack/deep" / c.file, "x");
    auto found = find_bundled_java_installer(dir.path());
    EXPECT_EQ(found.has_value(), c.accepted) << c.file;
    if (found) {
      EXPECT_EQ(*found, dir / "pack/deep" / c.file);
    }
  }
}

TEST(BundledJavaInstaller, FoldersAndMissingRoots) {
  ScratchDir dir;
  fs::create_directories(dir / "jdk-folder/inner");  // a folder named like one is not a file
  EXPECT_FALSE(find_bundled_java_installer(dir.path()));
  EXPECT_FALSE(find_bundled_java_installer(dir / "missing"));
  write_file(dir / "jdk-folder/inner/temurin.msi", "x");
  EXPECT_EQ(find_bundled_java_installer(dir.path()), dir / "jdk-folder/inner/temurin.msi");
  // A root that is itself a matching file gives nothing; only the content of a folder is searched.
  EXPECT_FALSE(find_bundled_java_installer(dir / "jdk-folder/inner/temurin.msi"));
}

}  // namespace
}  // namespace zr::settings
