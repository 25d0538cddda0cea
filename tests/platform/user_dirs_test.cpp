/*
 * Checks which folders are chosen for application data, cache, temporary files and home as
 * environment variables are set, emptied or removed. ScopedEnv holds a value, or with nullptr the
 * absence of one, for its scope, so nested blocks try one setting and the lines after them the
 * next. On POSIX a table of lookups drives one parameterised test; on Windows a loop covers the
 * same lookups with the system's own folders as fallback.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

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
    // Empty is not unset: the optional holds "" here, where it held nothing above.
    ASSERT_TRUE(env_var("ZR_TEST_VAR"));
    EXPECT_EQ(*env_var("ZR_TEST_VAR"), "");
    EXPECT_TRUE(env_var_utf8("ZR_TEST_VAR"));
  }
#ifdef _WIN32
  // The environment is UTF-16 here: an unpaired surrogate is what cannot be UTF-8.
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZR_TEST_VAR", L"C:\\x\xD800"));
  // The three bytes are U+FFFD in UTF-8: env_var puts the replacement character in place of the
  // lone surrogate, while env_var_utf8 gives no value.
  EXPECT_EQ(env_var("ZR_TEST_VAR"), "C:\\x\xEF\xBF\xBD");
  EXPECT_FALSE(env_var_utf8("ZR_TEST_VAR"));
  SetEnvironmentVariableW(L"ZR_TEST_VAR", nullptr);
#else
  // The bytes FF and FE never occur in UTF-8. env_var still answers, and only the strict lookup
  // refuses.
  ScopedEnv bad("ZR_TEST_VAR", "/tmp/\xff\xfe");
  EXPECT_TRUE(env_var("ZR_TEST_VAR"));
  EXPECT_FALSE(env_var_utf8("ZR_TEST_VAR"));
#endif
}

#ifndef _WIN32
// One row per folder: the function to call, the variables it consults and the path below HOME it
// falls back to. The name becomes the end of the test's name.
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
  // Unset for the rest of the test, so the XDG variable decides from here on.
  ScopedEnv win(c.windows_var, nullptr);
  {
    ScopedEnv xdg(c.xdg_var, "/xdg/folder");
    EXPECT_EQ(c.lookup(), fs::path("/xdg/folder"));
  }
  {
    // A relative value counts as unset: for the roaming row the answer is /home/player/.config.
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
  // Even an empty value wins, giving an empty path and no fallback.
  ScopedEnv appdata("APPDATA", "");
  EXPECT_EQ(roaming_data_dir(), fs::path(""));
}

TEST(PerUserDirs, TempIsTmpdirElseSlashTmp) {
  {
    ScopedEnv tmp("TMPDIR", "/scratch");
    EXPECT_EQ(temp_dir(), fs::path("/scratch"));
  }
  // Unlike APPDATA above, an empty TMPDIR counts as unset.
  ScopedEnv tmp("TMPDIR", "");
  EXPECT_EQ(temp_dir(), fs::path("/tmp"));
}

#endif

#ifndef _WIN32
TEST(PerUserDirs, HomeFromPasswordDatabaseWhenUnset) {
  ScopedEnv home("HOME", nullptr);
  auto dir = home_dir();
  ASSERT_TRUE(dir);
  // The real folder depends on the account, so only its presence is checked.
  EXPECT_FALSE(dir->empty());
}

#else
// Windows: each variable wins by name; unset, the known folder answers.
TEST(PerUserDirs, WindowsVariablesThenKnownFolders) {
  struct Case {
    const char* var;
    std::optional<fs::path> (*lookup)();
  };
  for (const Case& c : {Case{"APPDATA", &roaming_data_dir}, Case{"LOCALAPPDATA", &local_data_dir},
                        Case{"LOCALAPPDATA", &user_cache_dir}}) {
    {
      ScopedEnv set(c.var, "D:\\Spiele\\\u00c4rger");
      // Comparing with a wide literal shows that the umlaut survives the conversion from the
      // environment.
      EXPECT_EQ(c.lookup(), fs::path(L"D:\\Spiele\\\u00c4rger")) << c.var;
    }
    ScopedEnv unset(c.var, nullptr);
    auto known = c.lookup();
    ASSERT_TRUE(known) << c.var;
    // The known folder differs per user, so the test asks only for an absolute path.
    EXPECT_TRUE(known->is_absolute()) << c.var;
  }
}

TEST(PerUserDirs, TempFolder) {
  {
    ScopedEnv tmp("TMPDIR", "E:\\scratch");
    EXPECT_EQ(temp_dir(), fs::path("E:\\scratch"));
  }
  ScopedEnv tmp("TMPDIR", nullptr);
  const fs::path system = temp_dir();
  EXPECT_TRUE(system.is_absolute());
  EXPECT_TRUE(fs::is_directory(system)) << system.string();
}

TEST(PerUserDirs, HomeFromTheProfileWhenUnset) {
  ScopedEnv home("HOME", nullptr);
  // With HOME gone, the profile variable must supply the answer.
  ScopedEnv profile("USERPROFILE", "C:\\users\\player");
  EXPECT_EQ(home_dir(), fs::path("C:\\users\\player"));
}
#endif

}  // namespace
}  // namespace zr::platform
