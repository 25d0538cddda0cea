// Test entry point: gives this process a private root with its own HOME,
// TMPDIR, XDG_* and APPDATA/LOCALAPPDATA before any test runs. On Windows a
// child started in a role (see stand_in_programs.h) runs that role instead,
// in its parent's folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/test_support.h"
#ifdef _WIN32
#include "tests/support/stand_in_programs.h"
#endif

namespace {

void isolate_environment() {
  const char* tmp = std::getenv("TMPDIR");
  std::error_code ec;
  const std::filesystem::path base =
      tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path(ec);
  // A fresh folder of this process: create_directory fails when the name is taken.
  std::random_device seed;
  std::filesystem::path root;
  for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
    auto candidate = base / ("zr-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(candidate, ec) && !ec) root = candidate;
  }
  if (root.empty()) return;
  auto make = [&](const char* var, const char* sub) {
    auto dir = root / sub;
    std::filesystem::create_directories(dir);
    zr::testing::set_env(var, dir.string().c_str());
  };
  zr::testing::set_env("ZR_TEST_ROOT", root.string().c_str());
  make("HOME", "home");
  make("USERPROFILE", "home");
  make("XDG_CONFIG_HOME", "home/.config");
  make("XDG_DATA_HOME", "home/.local/share");
  make("XDG_CACHE_HOME", "home/.cache");
  make("APPDATA", "appdata/roaming");
  make("LOCALAPPDATA", "appdata/local");
  make("TMPDIR", "tmp");
}

class RootCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (const char* root = std::getenv("ZR_TEST_ROOT")) {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Started in a role: that alone, no tests. It ends at once, as the program
  // it stands for would: whatever threads the role leaves and the tests'
  // static objects are none of its business.
  if (auto code = zr::testing::run_role()) {
    std::fflush(nullptr);
    std::_Exit(*code);
  }
#endif
  ::testing::InitGoogleTest(&argc, argv);
  // Discovery (--gtest_list_tests) needs no private folders.
  if (!::testing::GTEST_FLAG(list_tests)) {
    isolate_environment();
    ::testing::AddGlobalTestEnvironment(new RootCleanup);
  }
  return RUN_ALL_TESTS();
}
