// The folder and archive checks' texts that the interface classifies must
// match the shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/settings/messages.h"
#include "tests/support/test_support.h"

namespace zr::settings {
namespace {

TEST(BackendTexts, FolderAndArchiveChecks) {
  const auto failures = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"))["failures"];
  EXPECT_EQ(failures["selectMinecraftFolder"].get<std::string>(), msg::select_minecraft_folder);
  EXPECT_EQ(failures["minecraftDirRequired"].get<std::string>(), msg::minecraft_dir_required);
  EXPECT_EQ(failures["minecraftDirCannotBeCreated"].get<std::string>(), msg::minecraft_dir_cannot_be_created);
  EXPECT_EQ(failures["localArchiveMissing"].get<std::string>(), msg::local_archive_missing);
  EXPECT_EQ(failures["pathHasNul"].get<std::string>(), msg::path_has_nul);
  EXPECT_EQ(failures["minecraftDirNotAbsolute"].get<std::string>(), msg::minecraft_dir_not_absolute);
}

}  // namespace
}  // namespace zr::settings
