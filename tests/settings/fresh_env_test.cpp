// Every test of this suite gets fresh per-user folders, also when the whole
// binary runs in one process: settings, markers and work folders of one test
// must never leak into the next.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "base/text.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class FreshUserFolders : public ::testing::EmptyTestEventListener {
 public:
  // Runs before the test's fixture is constructed, so fixture members already see the new folders.
  // The counter gives each test its own directory, per-test-1, then per-test-2. Without
  // ZR_TEST_ROOT dir_ stays empty and OnTestEnd has nothing to undo.
  void OnTestStart(const ::testing::TestInfo&) override {
    const char* root = std::getenv("ZR_TEST_ROOT");
    if (root == nullptr) return;
    dir_ = fs::path(root) / ("per-test-" + std::to_string(++counter_));
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      const char* old = std::getenv(kVars[i].first);
      saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
      const fs::path folder = dir_ / kVars[i].second;
      fs::create_directories(folder);
      zr::testing::set_env(kVars[i].first, zr::base::path_text(folder).c_str());
    }
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    if (dir_.empty()) return;
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      // A variable that was unset before goes back through nullptr, which differs from an empty
      // value.
      if (saved_[i])
        zr::testing::set_env(kVars[i].first, saved_[i]->c_str());
      else
        zr::testing::set_env(kVars[i].first, nullptr);
    }
    // The error_code overload keeps a failed removal from throwing out of the listener.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
  }

 private:
  // Indexes match saved_, so both arrays need the same length. Several entries share home, which
  // create_directories accepts when it exists.
  static constexpr std::array<std::pair<const char*, const char*>, 8> kVars = {{
      {"HOME", "home"},
      {"USERPROFILE", "home"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"APPDATA", "appdata/roaming"},
      {"LOCALAPPDATA", "appdata/local"},
      {"TMPDIR", "tmp"},
  }};
  std::array<std::optional<std::string>, 8> saved_;
  fs::path dir_;
  int counter_ = 0;
};

// The initialiser runs before main; the listener list takes ownership of the object.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserFolders);
  return true;
}();

}  // namespace
