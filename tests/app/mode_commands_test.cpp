// get_mode_state and switch_mode through the dispatcher, and the switch's
// refusal while this process runs an install or uninstall.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/dispatch_harness.h"
#include "tests/support/test_support.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using testing::DispatchHarness;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// The order matters: the state is read first, then a switch is tried while a run is marked as
// active, then the same switch is repeated once the run has ended. Only that last call may change
// the folder.
TEST(ModeCommands, StateSwitchAndBusyRefusal) {
  ScratchDir dir;
  const auto game = dir / "game";
  write_file(game / "mods/pack.jar", "modded");
  write_file(game / "options.txt", "modded options");
  // This one file is the whole vanilla snapshot, so the switch has options to restore but no mods
  // folder.
  write_file(game / ".ziduravadurer-backups/vanilla-latest/options.txt", "vanilla options");
  DispatchHarness h;
  const nlohmann::json args = {{"userSelectedDir", game.string()}};

  auto state = h.answer("get_mode_state", args);
  ASSERT_TRUE(state.ok) << state.text;
  // The answer is compared as exact text, so key order and spacing count. Dumping the path through
  // the JSON library gives it the same quoting and escaping.
  EXPECT_EQ(state.text,
            "{\"mcDir\":" + nlohmann::json(game.string()).dump() +
                ",\"isVanillaMode\":false,\"hasVanillaSnapshot\":true,\"hasZiduravadurerSnapshot\":false}");

  // Claims the run slot directly, with no real job. It must be released by end_run below, or the
  // next switch would be refused too.
  ASSERT_TRUE(h.state.try_begin_run());
  auto busy = h.answer("switch_mode", {{"userSelectedDir", game.string()}, {"targetMode", "vanilla"}});
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.text, "Another operation is currently running.");
  // The refusal must come before any file is touched.
  EXPECT_EQ(read_file(game / "mods/pack.jar"), "modded");
  h.state.end_run(host::CancelToken{});

  auto switched = h.answer("switch_mode", {{"userSelectedDir", game.string()}, {"targetMode", "vanilla"}});
  ASSERT_TRUE(switched.ok) << switched.text;
  EXPECT_EQ(switched.text, "{\"mcDir\":" + nlohmann::json(game.string()).dump() +
                               ",\"isVanillaMode\":true,\"message\":\"Switched to Vanilla files.\"}");
  EXPECT_EQ(read_file(game / "options.txt"), "vanilla options");
  EXPECT_FALSE(fs::exists(game / "mods"));

  auto refused = h.answer("switch_mode", {{"userSelectedDir", game.string()}, {"targetMode", "modded"}});
  EXPECT_EQ(refused.text, "Unsupported mode target.");
}

TEST(ModeCommands, PlanInstallAnswersAPlan) {
  ScratchDir dir;
  write_file(dir / "game/veldrastanversion.qzv", "1.0.0");
  DispatchHarness h;
  // Starts from the loaded settings so the request carries a complete object, with only the fields
  // that matter here replaced.
  auto settings = nlohmann::json::parse(h.answer("load_settings").text);
  settings["minecraftDir"] = (dir / "game").string();
  settings["launcherKind"] = "prism";
  // A closed loopback port: the version check answers nothing, and no other host is asked.
  settings["remoteVersionUrl"] = "http://127.0.0.1:9/version.txt";
  // Emptied so that no address from the loaded settings remains beside the loopback one.
  settings["remoteVersionUrls"] = nlohmann::json::array();
  auto plan = h.answer("plan_install", {{"request", {{"action", "uninstall"}, {"settings", settings}}}});
  ASSERT_TRUE(plan.ok) << plan.text;
  auto value = nlohmann::json::parse(plan.text);
  EXPECT_EQ(value["action"], "uninstall");
  EXPECT_EQ(value["steps"].size(), 5u);
  // Comes from the version file written above, so it is known even though the online check gets no
  // answer.
  EXPECT_EQ(value["localVersion"], "1.0.0");
  EXPECT_EQ(value["requiresConfirmation"], false);
}

}  // namespace
}  // namespace zr::app
