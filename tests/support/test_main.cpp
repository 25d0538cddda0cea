// Test entry point: gives this process a private root with its own HOME,
// TMPDIR, XDG_* and APPDATA/LOCALAPPDATA before any test runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void isolate_environment() {
  if (std::getenv("ZR_TEST_KEEP_ENV")) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string templ = base + "/zr-test-XXXXXX";
  char* made = mkdtemp(templ.data());
  if (!made) return;
  std::filesystem::path root(made);
  auto make = [&](const char* var, const char* sub) {
    auto dir = root / sub;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  };
  setenv("ZR_TEST_ROOT", root.c_str(), 1);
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
  ::testing::InitGoogleTest(&argc, argv);
  // Discovery (--gtest_list_tests) needs no private folders.
  if (!::testing::GTEST_FLAG(list_tests)) {
    isolate_environment();
    ::testing::AddGlobalTestEnvironment(new RootCleanup);
  }
  return RUN_ALL_TESTS();
}
