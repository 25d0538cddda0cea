// The server-list, NeoForge and launcher texts that the interface tells apart
// by their words must match the shared table of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "installer/launchers/messages.h"
#include "platform/regular_file.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

// Reads and parses the table again on each call, from the source tree. parse throws on malformed
// JSON, which fails the calling test.
nlohmann::json table() {
  return nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
}

TEST(BackendTexts, ServerListFailures) {
  // The copy that auto makes matters: table() returns a temporary, and a reference into it would
  // dangle after this line. The copy is const, so operator[] needs each key read below to be
  // present in the file.
  const auto failures = table()["failures"];
  EXPECT_EQ(failures["serversDatIo"].get<std::string>(), launchers::msg::kServersIoFailed);
  EXPECT_EQ(failures["serversDatPhaseWritingTemporary"].get<std::string>(),
            launchers::msg::kPhaseWritingTemporary);
  EXPECT_EQ(failures["serversDatPhaseReplacing"].get<std::string>(), launchers::msg::kPhaseReplacing);
  EXPECT_EQ(failures["serversDatInUse"].get<std::string>(), launchers::msg::kServersInUse);
}

TEST(BackendTexts, NeoForgeAndLauncherTexts) {
  // Keeps the whole table, because this test reads two sections of it, statusTexts and failures.
  const auto t = table();
  EXPECT_EQ(t["statusTexts"]["installingNeoForge"].get<std::string>(), launchers::msg::kInstallingNeoForge);
  EXPECT_EQ(t["failures"]["neoForgeInstallerFailed"].get<std::string>(),
            launchers::msg::kNeoForgeInstallerFailed);
  EXPECT_EQ(t["failures"]["launcherStartFailed"].get<std::string>(), launchers::msg::kLauncherStartFailed);
  EXPECT_EQ(t["failures"]["launcherNotAvailable"].get<std::string>(), launchers::msg::kLauncherNotAvailable);
}

// The causes a refused read or write of another program's file carries.
TEST(BackendTexts, UnreadableFileTexts) {
  const auto failures = table()["failures"];
  EXPECT_EQ(failures["launcherReadFailed"].get<std::string>(), launchers::msg::kReadFailed);
  EXPECT_EQ(failures["jsonTooDeep"].get<std::string>(), launchers::msg::kJsonTooDeep);
  EXPECT_EQ(failures["jsonTooLarge"].get<std::string>(), launchers::msg::kJsonTooLarge);
  // The last two texts are compared with what the error code produces and not with a message
  // constant, so the mapping from code to words is covered too. The unqualified make_error_code is
  // found through the namespace of its enum argument.
  EXPECT_EQ(failures["fileNotRegular"].get<std::string>(),
            base::os_error_text(make_error_code(platform::FileReadRefusal::not_regular)));
  EXPECT_EQ(failures["fileTooLarge"].get<std::string>(),
            base::os_error_text(make_error_code(platform::FileReadRefusal::too_large)));
}

}  // namespace
}  // namespace zr
