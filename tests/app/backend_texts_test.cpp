// The texts of the shared table that the start-up and the dispatcher send must
// say exactly what the interface matches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/messages.h"
#include "tests/support/test_support.h"

namespace zr::app {
namespace {

TEST(BackendTexts, AppTexts) {
  const auto t = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  EXPECT_EQ(t["results"]["operationRunning"], msg::kOperationRunning);
  EXPECT_EQ(t["failures"]["pathMissing"], msg::kPathMissing);
}

}  // namespace
}  // namespace zr::app
