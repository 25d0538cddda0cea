// A whole uninstall through the real loopback shell: the command, its events
// on the event stream, the backups it leaves and its answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/shell/http/shell_client.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zr::testing::EventListener;
using zr::testing::read_file;
using zr::testing::Shell;
using zr::testing::write_file;

// Uninstalls from a folder filled by hand, with no install run before it, then checks the reply,
// the events and what is left on disk.
TEST(HttpShellUninstall, RunsEndToEnd) {
  zr::testing::ScratchDir dir;
  const fs::path game = dir / "game";
  // Distinctive bytes, compared again in the backup to show that the file was moved whole.
  write_file(game / "mods/pack.jar", std::string(2048, 'p'));
  write_file(game / "kubejs/startup.js", "x");
  write_file(game / "options.txt", "fov:90");
  write_file(game / "veldrastanversion.qzv", "1.4.2");
  write_file(game / "saves/world/level.dat", "world");

  Shell shell;
  ASSERT_GT(shell.port(), 0);
  json settings = shell.rpc("load_settings", json::object())["value"];
  // The scratch folder replaces the loaded one, so the uninstall acts on it alone.
  settings["minecraftDir"] = game.string();
  // Opened before the command, since the checks below need the events from the very first step.
  EventListener listener(shell);
  json answer = shell.rpc("run_install", {{"request", {{"action", "uninstall"}, {"settings", settings}}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  // Compares the whole object, so an additional or missing field fails as well.
  EXPECT_EQ(answer["value"], (json{{"success", true},
                                   {"message", "Uninstall complete."},
                                   {"requiresConfirmation", false},
                                   {"cancelled", false}}));

  const auto events = listener.wait_for_done();
  std::vector<std::string> steps;
  bool confirmed_logged = false;
  for (const auto& e : events) {
    if (e["kind"] == "step") steps.push_back(e["statusMessage"]);
    // The message may come at any point in the stream, so the flag is gathered over all events.
    confirmed_logged = confirmed_logged || e["statusMessage"] == "Uninstall confirmed by user request.";
    EXPECT_EQ(e["action"], "uninstall");
    EXPECT_EQ(e["totalSteps"], 5);
  }
  // Five titles, in order, matching the totalSteps of 5 required of each event.
  EXPECT_EQ(steps, (std::vector<std::string>{"Confirm Uninstall", "Backup Folders", "Remove Folders",
                                             "Remove Version Files", "Cleanup"}));
  EXPECT_TRUE(confirmed_logged);
  // The list cannot be empty here: wait_for_done returns only after a "done" event has been
  // stored.
  EXPECT_EQ(events.back()["statusMessage"], "Uninstall complete.");
  EXPECT_EQ(events.back()["phase"], "done");
  EXPECT_EQ(events.back()["overallProgress"], 100);

  EXPECT_FALSE(fs::exists(game / "mods"));
  EXPECT_FALSE(fs::exists(game / "options.txt"));
  EXPECT_FALSE(fs::exists(game / "veldrastanversion.qzv"));
  // The world must stay in place, not merely be backed up.
  EXPECT_EQ(read_file(game / "saves/world/level.dat"), "world");
  // The folders moved aside hold none of an install's files here: they are the
  // player's, kept in one folder of the date.
  int backups = 0;
  // The outer loop walks the dated folders, the inner one what each holds. The total of 2 below
  // means mods and kubejs were each kept once; a second copy in another dated folder would make it
  // 3.
  for (const auto& dated : fs::directory_iterator(game / ".ziduravadurer-backups/player-files")) {
    for (const auto& entry : fs::directory_iterator(dated.path())) {
      const auto name = entry.path().filename().string();
      if (name == "mods") {
        ++backups;
        EXPECT_EQ(read_file(entry.path() / "pack.jar"), std::string(2048, 'p'));
      }
      if (name == "kubejs") ++backups;
    }
  }
  // Looks only at the top level: no folder may be left beside the game's own under a "_backup_"
  // name.
  for (const auto& entry : fs::directory_iterator(game))
    EXPECT_EQ(entry.path().filename().string().find("_backup_"), std::string::npos) << entry.path();
  EXPECT_EQ(backups, 2);
  // The lock and the progress file belong to a running action and must be gone after it, while the
  // logs stay.
  EXPECT_FALSE(fs::exists(game / "ziduravadurer_install.lock"));
  EXPECT_FALSE(fs::exists(game / "ziduravadurer_progress.json"));
  EXPECT_TRUE(fs::is_directory(game / "ziduravadurer_logs"));
}

}  // namespace
