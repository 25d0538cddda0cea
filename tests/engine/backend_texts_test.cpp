// The shared table of step names and status texts that the interface matches
// must say exactly what the engine sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/engine/messages.h"
#include "installer/run/progress_event.h"
#include "installer/run/run_error.h"
#include "tests/support/test_support.h"

namespace zr::engine {
namespace {

// Parsed anew for each test from the source tree; malformed JSON throws, which fails the calling
// test.
nlohmann::json table() {
  return nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
}

// Gives the engine's list the same type as the one read from JSON, so that one comparison covers
// length, order and text.
template <std::size_t N>
std::vector<std::string> strings(const std::array<std::string_view, N>& list) {
  // A std::string is built from a string_view only explicitly; the iterator-range constructor
  // chosen here does that for each element.
  return {list.begin(), list.end()};
}

// The lists are compared whole, so a step added, removed or moved on one side alone fails the
// test.
TEST(BackendTexts, StepNamesAndSkipTexts) {
  const auto t = table();
  EXPECT_EQ(t["eventName"], run::kProgressEventName);
  EXPECT_EQ(t["installSteps"].get<std::vector<std::string>>(), strings(msg::kInstallSteps));
  EXPECT_EQ(t["uninstallSteps"].get<std::vector<std::string>>(), strings(msg::kUninstallSteps));
  EXPECT_EQ(t["skipTexts"].get<std::vector<std::string>>(), strings(msg::kSkipTexts));
  // JSON object keys are strings, so step 1 is looked up as "1".
  for (int step = 1; step <= 9; ++step) EXPECT_EQ(t["phases"][std::to_string(step)], run::phase_word(step));
}

TEST(BackendTexts, ResultsAndStatusTexts) {
  const auto t = table();
  // Each row pairs a key of the JSON with the engine's constant; a new text is compared only once
  // it has a row here. uninstallSuccess uses the same constant as the uninstall entry of
  // doneTexts, so those two JSON texts must be equal, while install has a separate constant for
  // each.
  const std::pair<const char*, std::string_view> results[] = {
      {"cancelled", run::kCancelledText},
      {"installSuccess", msg::kInstallSuccess},
      {"uninstallSuccess", msg::kUninstallDone},
      {"lockPresent", msg::kLockPresent},
      {"reinstallConfirmation", msg::kNeedsReinstallConfirmation},
      {"passwordRequired", msg::kPasswordRequired},
      {"javaNoInstaller", msg::kNoJavaInstaller},
      {"javaStillMissing", msg::kJavaStillMissing},
      {"javaInstallerFailed", msg::kJavaInstallerFailed},
      {"noNeoForgeInstaller", msg::kNoNeoForgeInstaller},
      {"unsupportedMode", msg::kUnsupportedMode},
      {"noVanillaSnapshot", msg::kNoVanillaSnapshot},
      {"noModdedSnapshot", msg::kNoModdedSnapshot},
      {"switchedVanilla", msg::kSwitchedVanilla},
      {"switchedModded", msg::kSwitchedModded},
  };
  // The key is printed because every row fails at this same line.
  for (const auto& [key, text] : results) EXPECT_EQ(t["results"][key], text) << key;
  EXPECT_EQ(t["doneTexts"]["install"], msg::kInstallDone);
  EXPECT_EQ(t["doneTexts"]["uninstall"], msg::kUninstallDone);
  const std::pair<const char*, std::string_view> statuses[] = {
      {"versionChecked", msg::kVersionChecked},
      {"extracting", msg::kExtracting},
      {"extractionComplete", msg::kExtractionComplete},
      {"backingUp", msg::kBackingUp},
      {"backupComplete", msg::kBackupComplete},
      {"copying", msg::kCopying},
      {"copyComplete", msg::kCopyComplete},
      {"configuringLauncher", msg::kConfiguringLauncher},
      {"launcherConfigured", msg::kLauncherConfigured},
      {"optionsUpdated", msg::kOptionsUpdated},
      {"versionWritten", msg::kVersionWritten},
      {"cleanupComplete", msg::kCleanupComplete},
  };
  for (const auto& [key, text] : statuses) EXPECT_EQ(t["statusTexts"][key], text) << key;
  // Keys and constants do not share their names throughout, as with copyNoSpace and
  // kNoSpaceToCopy, so each pair has to be matched by meaning when one is renamed.
  EXPECT_EQ(t["failures"]["noModpackFolders"], msg::kNoModpackFolders);
  EXPECT_EQ(t["failures"]["copyNoSpace"], msg::kNoSpaceToCopy);
  EXPECT_EQ(t["failures"]["entryNotFolder"], msg::kEntryNotFolder);
  EXPECT_EQ(t["failures"]["entryNotFile"], msg::kEntryNotFile);
  EXPECT_EQ(t["failures"]["archiveNotZip"], msg::kNotZip);
}

}  // namespace
}  // namespace zr::engine
