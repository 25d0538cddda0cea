#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

using zr::testing::ScopedEnv;
namespace fs = std::filesystem;

TEST(EnvVar, UnsetEmptyAndInvalidUtf8) {
  ScopedEnv unset("ZR_TEST_VAR", nullptr);
  EXPECT_FALSE(env_var("ZR_TEST_VAR"));
  {
    ScopedEnv empty("ZR_TEST_VAR", "");
    ASSERT_TRUE(env_var("ZR_TEST_VAR"));
    EXPECT_EQ(*env_var("ZR_TEST_VAR"), "");
    EXPECT_TRUE(env_var_utf8("ZR_TEST_VAR"));
  }
  ScopedEnv bad("ZR_TEST_VAR", "/tmp/\xff\xfe");
  EXPECT_TRUE(env_var("ZR_TEST_VAR"));
  EXPECT_FALSE(env_var_utf8("ZR_TEST_VAR"));
}

struct DirCase {
  const char* name;
  std::optional<fs::path> (*lookup)();
  const char* windows_var;
  const char* xdg_var;
  const char* home_relative;
};

class PerUserDirs : public ::testing::TestWithParam<DirCase> {};

// Each folder: the Windows variable wins, then an absolute XDG variable, then the home fallback.
TEST_P(PerUserDirs, FallsBackInOrder) {
  const DirCase& c = GetParam();
  ScopedEnv home("HOME", "/home/player");
  {
    ScopedEnv win(c.windows_var, "/win/folder");
    ScopedEnv xdg(c.xdg_var, "/xdg/folder");
    EXPECT_EQ(c.lookup(), fs::path("/win/folder"));
  }
  ScopedEnv win(c.windows_var, nullptr);
  {
    ScopedEnv xdg(c.xdg_var, "/xdg/folder");
    EXPECT_EQ(c.lookup(), fs::path("/xdg/folder"));
  }
  {
    ScopedEnv xdg(c.xdg_var, "relative/ignored");
    EXPECT_EQ(c.lookup(), fs::path("/home/player") / c.home_relative);
  }
  ScopedEnv xdg(c.xdg_var, nullptr);
  EXPECT_EQ(c.lookup(), fs::path("/home/player") / c.home_relative);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PerUserDirs,
    ::testing::Values(DirCase{"roaming", &roaming_data_dir, "APPDATA", "XDG_CONFIG_HOME", ".config"},
                      DirCase{"local", &local_data_dir, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"},
                      DirCase{"cache", &user_cache_dir, "LOCALAPPDATA", "XDG_CACHE_HOME", ".cache"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PerUserDirs, WindowsVariableSetButEmptyIsUsed) {
  ScopedEnv appdata("APPDATA", "");
  EXPECT_EQ(roaming_data_dir(), fs::path(""));
}

TEST(PerUserDirs, ProfileAndTemp) {
  ScopedEnv home("HOME", "/home/player");
  {
    ScopedEnv profile("USERPROFILE", "/profile");
    EXPECT_EQ(user_profile_dir(), fs::path("/profile"));
  }
  ScopedEnv profile("USERPROFILE", nullptr);
  EXPECT_EQ(user_profile_dir(), fs::path("/home/player"));
  {
    ScopedEnv tmp("TMPDIR", "/scratch");
    EXPECT_EQ(temp_dir(), fs::path("/scratch"));
  }
  ScopedEnv tmp("TMPDIR", "");
  EXPECT_EQ(temp_dir(), fs::path("/tmp"));
}

TEST(PerUserDirs, HomeFromPasswordDatabaseWhenUnset) {
  ScopedEnv home("HOME", nullptr);
  auto dir = home_dir();
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir->empty());
}

}  // namespace
}  // namespace zr::platform
