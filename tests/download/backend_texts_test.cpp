// The log lines the interface reads back to find the archive must match the
// shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/download/messages.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

TEST(BackendTexts, ArchiveLogLines) {
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "tests/fixtures/backend-texts.json"));
  EXPECT_EQ(table["logLines"]["downloadedArchive"].get<std::string>(), download::msg::kDownloadedTo);
  EXPECT_EQ(table["logLines"]["copiedLocalArchive"].get<std::string>(), download::msg::kCopiedLocal);
}

}  // namespace
}  // namespace zr
