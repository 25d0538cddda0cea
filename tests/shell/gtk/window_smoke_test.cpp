// The real program under Xvfb, with its test-only report switch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "config/asset_table.h"
#include "tests/download/scripted_server.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

using nlohmann::json;

// NOLINTNEXTLINE(bugprone-exception-escape): json's moves throw only on a broken invariant
struct SmokeResult {
  int exit_code = -1;
  std::string output;
  json report;
};

SmokeResult run_window(const testing::ScratchDir& dir, const std::string& screen,
                       const std::vector<std::string>& extra = {}) {
  const auto report_path = dir / "report.json";
  std::error_code ec;
  std::filesystem::remove(report_path, ec);
  std::vector<std::string> argv{
      "xvfb-run", "-a", "-s", "-screen 0 " + screen + " -nolisten tcp", ZR_PROGRAM,
      "--shell-smoke-report=" + report_path.string(), "--minecraft-dir", (dir / "game").string(),
      // sources on a closed loopback port: the version check fails at once
      "--version-url", "http://127.0.0.1:9/version.txt", "--archive-url", "http://127.0.0.1:9/archive.zip"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  SmokeResult result;
  result.exit_code = testing::run_program(argv, &result.output);
  if (std::filesystem::exists(report_path)) {
    result.report = json::parse(testing::read_file(report_path), nullptr, false);
  }
  return result;
}

// One test, so the two starts share the website-data folder and run in order.
TEST(WindowSmoke, OpensSizedLoadsThePageAnswersCommandsAndClosesWithZero) {
  if (config::builtin_asset_table().empty()) GTEST_SKIP() << "built without the interface (ZR_BUILD_UI=OFF)";
  testing::ScratchDir dir;
  const SmokeResult first = run_window(dir, "1920x1080x24");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(first.report.is_object()) << first.output;
  const json& report = first.report;
  SCOPED_TRACE(report.dump(2));

  // The size setup computes for a 1920 x 1080 screen, without a system frame.
  EXPECT_EQ(report["monitor"]["width"], 1920);
  EXPECT_EQ(report["monitor"]["height"], 1080);
  EXPECT_EQ(report["window"]["width"], 1690);
  EXPECT_EQ(report["window"]["height"], 972);
  EXPECT_EQ(report["window"]["decorated"], false);

  // The page came from the asset table and shows the frame with its own title
  // bar for the undecorated window; no raw record anywhere.
  const json& page = report["page"];
  EXPECT_EQ(page["origin"], "app://localhost");
  EXPECT_EQ(page["route"], "/welcome");
  EXPECT_EQ(page["title"], "ZiduravaduRER");
  EXPECT_NE(page["titleBar"].get<std::string>().find("ZiduravaduRER Setup"), std::string::npos);
  EXPECT_EQ(page["windowButtons"], json::parse(R"(["Minimize","Maximize","Close"])"));
  EXPECT_EQ(page["rawJson"], false);
  EXPECT_EQ(json::parse(page["launchOptions"].get<std::string>()),
            json::parse(R"({"action":null,"autoRun":false})"));
  EXPECT_EQ(report["window"]["smallest"], json::parse(R"({"width":1160,"height":900})"));

  // The channel refuses a message without the page token and a shell command
  // outside the grants, and answers a granted one.
  const json& replies = page["replies"];
  EXPECT_EQ(replies["900101"]["ok"], false);
  EXPECT_NE(replies["900101"]["error"].get<std::string>().find("get_launch_options not allowed"),
            std::string::npos);
  EXPECT_EQ(replies["900102"]["ok"], false);
  EXPECT_NE(replies["900102"]["error"].get<std::string>().find("plugin:window|set_size not allowed"),
            std::string::npos);
  EXPECT_EQ(replies["900103"]["value"], "1.1.0");

  // The page ran under its policy (and still drew itself): a remote script,
  // an inline one and eval were refused, each reported.
  const json& policy = page["policy"];
  EXPECT_EQ(policy["inlineRan"], false);
  EXPECT_EQ(policy["evalRan"], false);
  int script_reports = 0;
  for (const auto& directive : policy["violations"]) {
    script_reports += directive.get<std::string>().rfind("script-src", 0) == 0 ? 1 : 0;
  }
  EXPECT_GE(script_reports, 3) << policy.dump();

  // Browser storage survives a restart; flags reach the launch options.
  const SmokeResult second = run_window(dir, "1366x768x24", {"--action", "install", "--auto-run"});
  ASSERT_EQ(second.exit_code, 0) << second.output;
  ASSERT_TRUE(second.report.is_object()) << second.output;
  EXPECT_EQ(second.report["page"]["storedRuns"], page["storedRuns"].get<int>() + 1);
  // 1366 x 768 is smaller than the window's minimum: size and minimum stay on
  // the screen and the window is centred on it.
  const json& small = second.report["window"];
  EXPECT_EQ(second.report["workArea"], json::parse(R"({"x":0,"y":0,"width":1366,"height":768})"));
  EXPECT_EQ(small["width"], 1202);
  EXPECT_EQ(small["height"], 768);
  EXPECT_EQ(small["x"], 82);
  EXPECT_EQ(small["y"], 0);
  EXPECT_EQ(small["smallest"], json::parse(R"({"width":1160,"height":768})"));
  EXPECT_EQ(json::parse(second.report["page"]["launchOptions"].get<std::string>()),
            json::parse(R"({"action":"install","autoRun":true})"));
}

// The window's thread stays free while a plan waits on a version source that
// sends its file a byte a second: another command is answered meanwhile, and
// the page goes on painting.
TEST(WindowSmoke, AnswersAndPaintsWhileTheVersionSourceDrips) {
  if (config::builtin_asset_table().empty()) GTEST_SKIP() << "built without the interface (ZR_BUILD_UI=OFF)";
  testing::ScriptedServer source([](const testing::HttpRequest&, testing::Connection& c) {
    const std::string body = "4.2.0\n" + std::string(24, ' ');
    if (!c.send(testing::response_head(200, "OK", {{"Content-Length", std::to_string(body.size())}})))
      return false;
    for (char byte : body)
      if (!c.pause(std::chrono::seconds(1)) || !c.send(std::string(1, byte))) return false;
    return true;
  });
  testing::ScratchDir dir;
  const auto report_path = dir / "drip.json";
  std::string output;
  const int code = testing::run_program(
      {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp", ZR_PROGRAM,
       "--shell-smoke-drip=" + report_path.string(), "--minecraft-dir", (dir / "game").string(),
       "--version-url", source.url("/version.txt"), "--archive-url", "http://127.0.0.1:9/archive.zip"},
      &output);
  ASSERT_EQ(code, 0) << output;
  const json report = json::parse(testing::read_file(report_path), nullptr, false);
  ASSERT_TRUE(report.is_object() && report["page"].is_object()) << output;
  const json& page = report["page"];
  SCOPED_TRACE(page.dump(2));
  EXPECT_EQ(page["versionUrl"], source.url("/version.txt"));
  EXPECT_EQ(page["answerOk"], true);
  EXPECT_EQ(page["planPendingAtAnswer"], true) << "the command waited for the plan";
  EXPECT_EQ(page["planPendingAfterFrames"], true);
  EXPECT_GT(page["framesIn500Ms"].get<int>(), 0);
  std::printf("[ figure ] get_launch_options while the version source drips: %d ms, %d frames in 500 ms\n",
              page["answerMs"].get<int>(), page["framesIn500Ms"].get<int>());
}

bool on_path(const std::string& tool) {
  return testing::run_program({"sh", "-c", "command -v " + tool}) == 0;
}

// The title bar pressed with a real pointer under a window manager; the walk
// itself is a script of xdotool presses and xprop reads.
TEST(WindowSmoke, TheTitleBarDragsMaximisesMinimisesAndClosesTheRealWindow) {
  if (config::builtin_asset_table().empty()) GTEST_SKIP() << "built without the interface (ZR_BUILD_UI=OFF)";
  for (const char* tool : {"openbox", "xdotool", "xprop"}) {
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
  }
  testing::ScratchDir dir;
  std::string output;
  const int code = testing::run_program({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                                         "bash", ZR_TITLE_BAR_WALK, ZR_PROGRAM, dir.path().string()},
                                        &output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output.find("fail - "), std::string::npos) << output;
  EXPECT_NE(output.find("ok - the close button closes the window"), std::string::npos) << output;
}

}  // namespace
}  // namespace zr
