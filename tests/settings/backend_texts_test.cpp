// The folder and archive checks' texts that the interface classifies must
// match the shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/settings/messages.h"
#include "tests/support/test_support.h"

namespace zr::settings {
namespace {

// Each key is the constant's name without its `k` and with a small first letter, so kPathHasNul is
// found under "pathHasNul". The texts must match to the letter. Only the keys named here are
// compared, so a new text needs a line of its own.
TEST(BackendTexts, FolderAndArchiveChecks) {
  // `auto` copies the "failures" object out of the parsed table, which is a temporary; a reference
  // would dangle after this statement.
  const auto failures = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"))["failures"];
  EXPECT_EQ(failures["selectMinecraftFolder"].get<std::string>(), msg::kSelectMinecraftFolder);
  EXPECT_EQ(failures["minecraftDirRequired"].get<std::string>(), msg::kMinecraftDirRequired);
  EXPECT_EQ(failures["minecraftDirCannotBeCreated"].get<std::string>(), msg::kMinecraftDirCannotBeCreated);
  EXPECT_EQ(failures["localArchiveMissing"].get<std::string>(), msg::kLocalArchiveMissing);
  EXPECT_EQ(failures["pathHasNul"].get<std::string>(), msg::kPathHasNul);
  EXPECT_EQ(failures["minecraftDirNotAbsolute"].get<std::string>(), msg::kMinecraftDirNotAbsolute);
  EXPECT_EQ(failures["noSpaceToWrite"].get<std::string>(), msg::kNoSpaceToWrite);
  EXPECT_EQ(failures["minecraftDirUnusable"].get<std::string>(), msg::kMinecraftDirUnusable);
  EXPECT_EQ(failures["minecraftDirNotWritable"].get<std::string>(), msg::kMinecraftDirNotWritable);
  EXPECT_EQ(failures["minecraftDirCreateFailed"].get<std::string>(), msg::kMinecraftDirCreateFailed);
  EXPECT_EQ(failures["lockFileFailed"].get<std::string>(), msg::kLockFileFailed);
  EXPECT_EQ(failures["settingsTooLarge"].get<std::string>(), msg::kSettingsTooLarge);
}

// Notices sit in an object of their own beside "failures", but follow the same rule for their
// keys.
TEST(BackendTexts, FolderNotices) {
  const auto notices = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"))["notices"];
  EXPECT_EQ(notices["minecraftDirWillBeCreated"].get<std::string>(), msg::kMinecraftDirWillBeCreated);
}

}  // namespace
}  // namespace zr::settings
