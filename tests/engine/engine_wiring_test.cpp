// The install plan and steps 1-2 of a run, with the real version check and
// download plugged into the engine's step services, against a loopback server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/download/download_step.h"
#include "installer/download/version_check.h"
#include "installer/engine/install_plan.h"
#include "installer/engine/install_steps.h"
#include "tests/download/file_server.h"
#include "tests/download/test_zip.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

// Only the two operations under test are filled in, with the real functions. The other services
// stay unset, so a run with them has to skip the steps that need them.
run::StepServices download_services() {
  run::StepServices services;
  services.fetch_online_version = download::fetch_online_version;
  services.download_archive_step = [](run::RunContext& ctx) { return download::download_archive_step(ctx); };
  return services;
}

// The version is fetched twice, once for the plan and once by the run, and both must agree with
// what the server holds.
TEST(EngineWiring, PlanAndStepsOneTwoUseTheRealServer) {
  zr::testing::ScratchDir scratch;
  std::string zip = zr::testing::one_file_zip(scratch / "src", "readme.txt", "hello");
  zr::testing::FileServer server;
  server.put("/version.txt", "7.2.1\n");
  server.put("/a.zip", zip);

  records::InstallerSettings settings;
  settings.minecraft_dir = (scratch / "game").string();
  fs::create_directories(scratch / "game" / "mods");
  settings.remote_version_url = server.url("/version.txt");
  settings.modpack_url = server.url("/a.zip");
  settings.archive_channel = "release";
  // A launcher without the Java step: whether this machine has a Java is not what is tested here.
  settings.launcher_kind = records::LauncherKind::prism;
  // The short timeouts keep a server that does not answer from holding up the test for long.
  settings.download_timeout = 5;
  settings.connect_timeout = 5;
  auto services = download_services();

  records::InstallRequest request;
  request.settings = settings;
  auto plan = build_install_plan(request, services);
  // The server sends the version with a newline at the end, which must not show up in the result.
  EXPECT_EQ(plan.online_version, "7.2.1");

  zr::testing::FakeHost host;
  // Skipping steps 3 to 9 leaves the version check and the download. The context takes pointers to
  // the host and the services, so both are declared before it.
  run::RunContext ctx({.settings = settings,
                       .host = &host,
                       .skip_steps = {3, 4, 5, 6, 7, 8, 9},
                       .services = &services,
                       .log_path = scratch / "game" / "ziduravadurer_logs" / "run.log"});
  auto result = run_install_steps(ctx);
  EXPECT_TRUE(result.ok()) << result.error().message;
  bool downloaded = false;
  for (const auto& e : host.events()) {
    auto j = nlohmann::json::parse(e.payload);
    // Only the start of the text is compared, since the rest is a path that differs from run to
    // run.
    if (j["kind"] == "log" && j["statusMessage"].get<std::string>().rfind("Downloaded archive to ", 0) == 0) {
      downloaded = true;
    }
  }
  EXPECT_TRUE(downloaded);
  // The plan is not handed to the context, so this value can only come from the run's own version
  // check.
  EXPECT_EQ(ctx.online_version, "7.2.1");
}

}  // namespace
}  // namespace zr::engine
