/*
 * Checks the install plan worked out from a request, the version marker in the game folder and the
 * online version a fake service reports. Each test adjusts the request or the fake, builds a plan
 * through the fixture and compares its fields. Covered are the version comparison with its
 * confirmation flag, the step lists with skipped steps, and the warnings with the Java search
 * behind them.
 */
#include "installer/engine/install_plan.h"

#include <gtest/gtest.h>

#include "installer/engine/messages.h"
#include "tests/engine/fake_services.h"
#include "tests/run/run_fixture.h"

namespace zr::engine {
namespace {

using run::testing::RunTest;
using testing::FakeServices;
using zr::testing::write_file;

class PlanTest : public RunTest {
 protected:
  records::InstallRequest request(records::InstallAction action = records::InstallAction::install) {
    records::InstallRequest r;
    r.action = action;
    r.settings.minecraft_dir = game().string();
    r.settings.archive_channel = "release";
    r.settings.launcher_kind = records::LauncherKind::prism;
    r.settings.modpack_url = "https://example.invalid/pack.zip";
    return r;
  }
  // The services are taken from the fake anew for each plan, so set the fake's fields before
  // calling this.
  records::InstallPlan plan(const records::InstallRequest& r) {
    services_ = fake_.services();
    return build_install_plan(r, services_);
  }
  FakeServices fake_;
  run::StepServices services_;
};

// Being up to date depends on the versions alone; confirmation is asked only when they match, the
// action is an install and force is off. That is why the forced and uninstall rows expect
// up_to_date true but confirm false.
TEST_F(PlanTest, VersionChannelAndForceTable) {
  struct Case {
    const char* name;
    const char* local;  // null: nothing installed
    std::optional<std::string> online;
    const char* channel;
    records::InstallAction action;
    bool force;
    bool up_to_date;
    bool confirm;
    // The local version is shown normalised, so "BETA 1.4.2" becomes "BETA-1.4.2" and equals the
    // online one. A missing marker shows as "none", a missing online version as an empty string.
    const char* local_shown;
    const char* online_shown;
  };
  const Case cases[] = {
      {"equal", "1.4.2", "1.4.2", "release", records::InstallAction::install, false, true, true, "1.4.2",
       "1.4.2"},
      {"equal_forced", "1.4.2", "1.4.2", "release", records::InstallAction::install, true, true, false,
       "1.4.2", "1.4.2"},
      {"equal_uninstall", "1.4.2", "1.4.2", "release", records::InstallAction::uninstall, false, true, false,
       "1.4.2", "1.4.2"},
      {"beta", "BETA 1.4.2", "BETA-1.4.2", "beta", records::InstallAction::install, false, true, true,
       "BETA-1.4.2", "BETA-1.4.2"},
      {"no_online", "1.4.2", std::nullopt, "release", records::InstallAction::install, false, false, false,
       "1.4.2", ""},
      {"nothing_installed", nullptr, "1.4.2", "release", records::InstallAction::install, false, false, false,
       "none", "1.4.2"},
      {"older", "1.3.2", "1.4.0", "release", records::InstallAction::install, false, false, false, "1.3.2",
       "1.4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the marker of the row before: "nothing_installed" writes none and would otherwise
    // find the 1.4.2 left by "no_online".
    std::filesystem::remove_all(game());
    if (c.local) write_file(game() / "veldrastanversion.qzv", c.local);
    fake_.online = {c.online, std::nullopt};
    auto r = request(c.action);
    r.settings.archive_channel = c.channel;
    if (std::string(c.channel) == "beta") r.settings.modpack_url = "https://example.invalid/beta.zip";
    r.force_reinstall = c.force;
    auto p = plan(r);
    EXPECT_EQ(p.up_to_date, c.up_to_date);
    EXPECT_EQ(p.requires_confirmation, c.confirm);
    EXPECT_EQ(p.local_version, c.local_shown);
    EXPECT_EQ(p.online_version, c.online_shown);
    EXPECT_EQ(p.action, c.action);
  }
  // Planning is a dry run: after all rows no event was sent and no lock file was left.
  EXPECT_TRUE(host_.events().empty());
  EXPECT_FALSE(std::filesystem::exists(game() / "ziduravadurer_install.lock"));
}

TEST_F(PlanTest, StepsAndSkips) {
  auto r = request();
  // The repeated 2 counts once and 12 matches no step, so nine steps remain and only step 2 is
  // disabled.
  r.skip_steps = {2, 2, 12};
  auto p = plan(r);
  ASSERT_EQ(p.steps.size(), 9u);
  for (const auto& step : p.steps) {
    EXPECT_EQ(step.enabled, step.index != 2) << int(step.index);
    // Step indexes start at 1, the name table at 0.
    EXPECT_EQ(step.name, msg::kInstallSteps[step.index - 1]);
  }
  auto u = request(records::InstallAction::uninstall);
  // Skip numbers refer to the list of the chosen action, so 1 here disables "Confirm Uninstall".
  u.skip_steps = {1};
  auto up = plan(u);
  ASSERT_EQ(up.steps.size(), 5u);
  EXPECT_EQ(up.steps[0], (records::InstallStep{1, "Confirm Uninstall", false}));
  EXPECT_EQ(up.steps[4], (records::InstallStep{5, "Cleanup", true}));
}

TEST_F(PlanTest, WarningsInOrder) {
  int java_searches = 0;
  fake_.java = [&](std::string_view) {
    ++java_searches;
    return std::string();
  };
  // Beta channel without sources, an HTML page at the version address.
  auto r = request();
  r.settings.archive_channel = "beta";
  // A URL of blanks alone counts as no source.
  r.settings.modpack_url = "  ";
  r.settings.launcher_kind = records::LauncherKind::official;
  r.settings.install_forge = true;
  fake_.online = {std::nullopt, "Couldn't read version file. Check the link."};
  auto p = plan(r);
  // Compared as a whole vector, so order matters: archive source, Java, then the version error.
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{
                "No archive source configured. Set Modpack URL or Local Archive.",
                "Java was not detected yet; installer may prompt/fail if Java installer is missing.",
                "Couldn't read version file. Check the link."}));
  EXPECT_EQ(java_searches, 1);

  // Prism never needs Java; forge off never looks for it.
  fake_.online = {"1.0", std::nullopt};
  auto prism = request();
  prism.settings.install_forge = true;
  EXPECT_TRUE(plan(prism).warnings.empty());
  auto off = request();
  off.settings.launcher_kind = records::LauncherKind::official;
  off.settings.install_forge = false;
  EXPECT_TRUE(plan(off).warnings.empty());
  // The fake still finds no Java, so the unchanged count shows that neither plan searched.
  EXPECT_EQ(java_searches, 1);
}

}  // namespace
}  // namespace zr::engine
