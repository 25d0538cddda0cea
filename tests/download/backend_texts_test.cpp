// The log lines the interface reads back to find the archive must match the
// shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/download/messages.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

// Equality covers the whole text, so a changed space or full stop on either side fails the test.
TEST(BackendTexts, ArchiveLogLines) {
  // The table is read from the source tree when the test runs, and malformed JSON throws and fails
  // the test.
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  // The table is const, so [] cannot add a missing key and the key has to exist: rename it here
  // whenever it is renamed in the table.
  EXPECT_EQ(table["logLines"]["downloadedArchive"].get<std::string>(), download::msg::kDownloadedTo);
  EXPECT_EQ(table["logLines"]["copiedLocalArchive"].get<std::string>(), download::msg::kCopiedLocal);
}

// Covers the texts shown during a download and those that explain a failure. Changing one of them
// means changing the constant and the table together.
TEST(BackendTexts, DownloadStatusAndFailures) {
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  // A reference into the table, so the table must outlive it.
  const auto& status = table["downloadStatus"];
  EXPECT_EQ(status["downloading"].get<std::string>(), download::msg::kDownloadingStatus);
  EXPECT_EQ(status["reconnecting"].get<std::string>(), download::msg::kReconnecting);
  EXPECT_EQ(status["resuming"].get<std::string>(), download::msg::kResumingStatus);
  EXPECT_EQ(status["complete"].get<std::string>(), download::msg::kDownloadComplete);
  EXPECT_EQ(status["archiveReady"].get<std::string>(), download::msg::kArchiveReady);
  EXPECT_EQ(table["failures"]["versionUnreadable"].get<std::string>(), download::msg::kHtmlVersionFile);
  EXPECT_EQ(table["failures"]["noArchiveSource"].get<std::string>(), download::msg::kNoSource);
  EXPECT_EQ(table["failures"]["downloadInsecureRedirect"].get<std::string>(),
            download::msg::kInsecureRedirect);
  EXPECT_EQ(table["failures"]["downloadNoSpace"].get<std::string>(), download::msg::kNoSpace);
  EXPECT_EQ(table["failures"]["downloadNoSpaceIn"].get<std::string>(), download::msg::kNoSpaceIn);
  EXPECT_EQ(table["failures"]["downloadBodyTooLong"].get<std::string>(), download::msg::kBodyTooLong);
  EXPECT_EQ(table["failures"]["downloadInflatesWithoutBound"].get<std::string>(),
            download::msg::kInflatesWithoutBound);
}

}  // namespace
}  // namespace zr
