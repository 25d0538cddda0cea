// The server-list failures that the interface tells apart by their words
// must match the shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/launchers/messages.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

TEST(BackendTexts, ServerListFailures) {
  const auto failures = nlohmann::json::parse(zr::testing::read_file(
      zr::testing::source_dir() / "tests/fixtures/backend-texts.json"))["failures"];
  EXPECT_EQ(failures["serversDatIo"].get<std::string>(), launchers::msg::kServersIoFailed);
  EXPECT_EQ(failures["serversDatPhaseWritingTemporary"].get<std::string>(), launchers::msg::kPhaseWritingTemporary);
  EXPECT_EQ(failures["serversDatPhaseReplacing"].get<std::string>(), launchers::msg::kPhaseReplacing);
  EXPECT_EQ(failures["serversDatInUse"].get<std::string>(), launchers::msg::kServersInUse);
}

}  // namespace
}  // namespace zr
