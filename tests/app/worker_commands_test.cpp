// Commands that may wait on the network answer from a worker: the thread that
// delivered them (the window's) is free at once for the next command.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/dispatch.h"
#include "tests/app/dispatch_harness.h"
#include "tests/download/scripted_server.h"

namespace zr::app {
namespace {

using nlohmann::json;
using testing::DispatchHarness;

// A version source that sends its answer only once released (or after a
// minute, so that a dispatcher that waits for it still ends the test).
struct HeldSource {
  std::promise<void> release;
  std::shared_future<void> released{release.get_future().share()};
  zr::testing::ScriptedServer server{[this](const zr::testing::HttpRequest&, zr::testing::Connection& c) {
    released.wait_for(std::chrono::minutes(1));
    return zr::testing::send_simple(c, 200, "4.2.0\n", {{"Content-Type", "text/plain"}});
  }};
};

TEST(WorkerCommands, PlanInstallAnswersFromAWorkerWhileTheSourceHolds) {
  DispatchHarness h;
  HeldSource source;
  json settings = json::parse(h.answer("load_settings").text);
  settings["remoteVersionUrl"] = source.server.url("/version.txt");
  settings["remoteVersionUrls"] = json::array();

  std::promise<std::pair<CommandAnswer, std::thread::id>> planned;
  auto plan = planned.get_future();
  const bool handled = dispatch_command(h.context, "plan_install",
                                        {{"request", {{"action", "install"}, {"settings", settings}}}},
                                        [&planned](CommandAnswer a) {
                                          planned.set_value({std::move(a), std::this_thread::get_id()});
                                        });
  ASSERT_TRUE(handled);
  // Back before the source said anything, and the next command is served.
  EXPECT_EQ(plan.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(h.answer("get_launch_options").ok);
  EXPECT_EQ(plan.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  source.release.set_value();
  auto [answer, thread] = plan.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(json::parse(answer.text)["onlineVersion"], "4.2.0");
  EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(WorkerCommands, OnlyCommandsThatMayWaitLeaveTheDeliveringThread) {
  for (const char* name :
       {"plan_install", "scan_environment", "validate_paths", "run_install", "inspect_system"})
    EXPECT_TRUE(answers_from_worker(name)) << name;
  for (const char* name : {"get_launch_options", "cancel_install", "load_settings", "save_settings", "nope"})
    EXPECT_FALSE(answers_from_worker(name)) << name;
}

TEST(WorkerCommands, ArgumentErrorsOfAWorkerCommandAreAnsweredToo) {
  DispatchHarness h;
  auto a = h.answer("plan_install", {{"request", 5}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("request"), std::string::npos) << a.text;
}

}  // namespace
}  // namespace zr::app
