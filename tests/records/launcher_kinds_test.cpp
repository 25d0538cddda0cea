// The launcher kinds' words are interface: the shared table holds them for
// the interface's tests too.
#include "installer/records/launcher_kinds.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zr::records {
namespace {

TEST(BackendTexts, LauncherKindWords) {
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  std::vector<std::string> words;
  for (const auto& row : kLauncherKinds) words.emplace_back(row.word);
  EXPECT_EQ(table["launcherKinds"].get<std::vector<std::string>>(), words);
}

}  // namespace
}  // namespace zr::records
