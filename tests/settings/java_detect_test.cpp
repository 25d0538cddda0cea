#include "installer/settings/java_detect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/exec_lookup.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace zr {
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
  EXPECT_GT(java_version_key("jdk-11"), java_version_key("jre-21"));
}

#ifndef _WIN32  // programs here are shell scripts in the Linux layout
class JavaFixture : public ::testing::Test {
 protected:
  ScratchDir vendor;
  ScratchDir empty_path_dir;
  ScopedEnv path{"PATH", empty_path_dir.path().c_str()};

  fs::path add_java(const std::string& home, const char* name = "java", const char* bin = "bin") {
    const fs::path exe = vendor / (home + "/" + bin + "/" + name);
    write_file(exe, "#!/bin/sh\n");
#ifndef _WIN32
    ::chmod(exe.c_str(), 0755);
#endif
    return exe;
  }
  JavaSearch search() const { return JavaSearch{vendor.path()}; }
};

TEST_F(JavaFixture, JdkRanksAboveEveryJre) {
  const auto jdk17 = add_java("jdk-17.0.9.9-hotspot");
  add_java("jre-21.0.1.12-hotspot");
  EXPECT_EQ(detect_java("", search()), jdk17.string());
}

TEST_F(JavaFixture, NewerVersionWins) {
  add_java("jdk-17.0.9.9-hotspot");
  const auto jdk21 = add_java("nested/jdk-21.0.1.12-hotspot");
  add_java("jdk-21.0.0.99-hotspot");
  EXPECT_EQ(detect_java("", search()), jdk21.string());
}

TEST_F(JavaFixture, SameKeyLaterModificationWins) {
  const auto java = add_java("jdk-17", "java");
  const auto javaw = add_java("jdk-17", "javaw");
  const auto base = fs::last_write_time(java);
  fs::last_write_time(javaw, base + std::chrono::seconds(10));
  EXPECT_EQ(detect_java("", search()), javaw.string());
  fs::last_write_time(java, base + std::chrono::seconds(20));
  EXPECT_EQ(detect_java("", search()), java.string());
  // Equal times: the first one the walk meets stays.
  fs::last_write_time(javaw, base + std::chrono::seconds(20));
  fs::path first;
  for (const auto& entry : fs::directory_iterator(vendor / "jdk-17/bin")) {
    first = entry.path();
    break;
  }
  EXPECT_EQ(detect_java("", search()), first.string());
}

TEST_F(JavaFixture, WhatIsNoCandidate) {
  add_java("jdk-99", "java", "lib");                   // outside a bin folder
  add_java("jdk-98", "java.sh");                       // another name
  fs::create_directories(vendor / "jdk-97/bin/java");  // a folder
  ScratchDir real;
  write_file(real / "jdk-96/bin/java", "x");
  fs::create_directories(vendor / "jdk-96/bin");
  fs::create_symlink(real / "jdk-96/bin/java", vendor / "jdk-96/bin/java");  // a link
  fs::create_directory_symlink(real / "jdk-96", vendor / "linked-jdk-95");   // a linked home
  EXPECT_EQ(detect_java("", search()), "");
}

TEST_F(JavaFixture, ConfiguredPathComesFirst) {
  add_java("jdk-21");
  ScratchDir own;
  write_file(own / "notes.txt", "any file counts");
  EXPECT_EQ(detect_java("  " + (own / "notes.txt").string() + "\t", search()), (own / "notes.txt").string());
  write_file(own / "home/bin/java", "x");
  EXPECT_EQ(detect_java((own / "home").string(), search()), (own / "home/bin/java").string());
  write_file(own / "w_home/bin/javaw", "x");  // only javaw: not taken from a home
  EXPECT_EQ(detect_java((own / "w_home").string(), search()), (vendor / "jdk-21/bin/java").string());
  EXPECT_EQ(detect_java((own / "missing").string(), search()), (vendor / "jdk-21/bin/java").string());
}

TEST_F(JavaFixture, NothingAnywhereGivesEmpty) {
  EXPECT_EQ(detect_java("", JavaSearch{vendor / "missing"}), "");
  EXPECT_EQ(detect_java(" ", search()), "");
}

// The OpenJDK of this machine, found through PATH, actually runs.
TEST(DetectJava, RealJavaOnPath) {
  ScratchDir no_vendor;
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
  const std::vector<Case> cases = {
      {"JDK-17_windows-x64.zip", true}, {"OpenJDK.msi", true}, {"temurin.msi", true},
      {"Java-Installer.EXE", true},     {"jre", true},         {"adoptiumX.txt", true},
      {"openjdk17.msi", false},         {"java.msi", false},   {"my-jdk.msi", false},
  };
  for (const auto& c : cases) {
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
  EXPECT_FALSE(find_bundled_java_installer(dir / "jdk-folder/inner/temurin.msi"));
}

}  // namespace
}  // namespace zr
