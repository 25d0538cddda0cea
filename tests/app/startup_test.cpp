/*
 * Drives a whole start of the program, from arguments to exit code, with a shell that opens no
 * real window. A test scripts a FakeShell and hands it to run, which calls back into the shell's
 * own run; the test then checks the exit code, the window calls the fake host recorded and the
 * answers to the scripted commands. The settings file on disk is shared between tests, so those
 * that depend on its content clear its folder before they start.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_context.h"
#include "installer/settings/settings_file.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::app {
namespace {

using nlohmann::json;

// A shell that creates nothing: it calls the hook, can deliver commands, and
// ends as scripted.
struct FakeShell : Shell {
  // Both host() and the ready hook hand out this one object, so window calls made through either
  // end up in the same record.
  zr::testing::FakeHost fake_host;
  // Default-built, this is a success, so a test sets it only to make the shell fail.
  Status outcome;
  bool ready_called = false;
  std::vector<std::pair<std::string, json>> commands;  // delivered after the hook
  // Has no lock and is read as soon as run returns, so script only commands that answer on the
  // delivering thread, such as load_settings, and not those that answer from a worker.
  std::vector<CommandAnswer> answers;
  std::string window_label;

  host::Host& host() override { return fake_host; }
  // The hook comes before the commands, so each answer shows the state after the program has
  // shaped its window.
  Status run(const config::AppContext& context, ShellCallbacks callbacks) override {
    if (auto* main = context.window("main")) window_label = main->label;
    callbacks.on_ready(fake_host);
    ready_called = true;
    for (auto& [name, args] : commands)
      EXPECT_TRUE(
          callbacks.on_command(name, args, [this](CommandAnswer a) { answers.push_back(std::move(a)); }));
    // Checked on every run: an unknown name must be turned down by the return value alone, without
    // an answer through the callback.
    EXPECT_FALSE(callbacks.on_command("no_such_command", json::object(), [](CommandAnswer) { FAIL(); }));
    return outcome;
  }
};

// Tests of one binary share a settings folder when run together.
void remove_settings() {
  // With an error code, remove_all reports a failure here instead of throwing, and the result is
  // ignored on purpose: this is only clean-up.
  std::error_code ec;
  // Takes away the parent folder and not just the file. It also works when a regular file stands
  // at the folder's path, which AFailedSaveIsIgnored needs.
  std::filesystem::remove_all(std::filesystem::path(settings::settings_path()).parent_path(), ec);
}

TEST(Startup, NoArgumentsSizesTheWindowAndWritesNothing) {
  remove_settings();
  FakeShell shell;
  shell.commands = {{"get_launch_options", json::object()}};
  EXPECT_EQ(run(shell, std::vector<std::string>{}), kExitOk);
  EXPECT_TRUE(shell.ready_called);
  EXPECT_EQ(shell.window_label, "main");
  // This is the size default_window_size gives when no monitor is known. Calls are compared as
  // text, so the six decimals count.
  EXPECT_EQ(shell.fake_host.window_calls(), std::vector<std::string>{"size 1520.000000x1120.000000"});
  EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
  ASSERT_EQ(shell.answers.size(), 1u);
  // The answer is compared as text too, so the order of the keys and the lack of spaces are part
  // of the check.
  EXPECT_EQ(shell.answers[0].text, R"({"action":null,"autoRun":false})");
}

TEST(Startup, WindowShaping) {
  // A size flag replaces only its own side: with a 1920x1080 monitor and a width of 1000, the
  // height is still the monitor's 972. Maximizing leaves out the size call even when a width is
  // given. Infinity and 1e400, which is beyond a double, are both cut to 32767.
  struct Case {
    std::vector<std::string> args;
    std::optional<host::MonitorInfo> monitor;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{}, host::MonitorInfo{1920, 1080, 1.0}, {"size 1690.000000x972.000000"}},
      {{"--window-width", "1000"}, host::MonitorInfo{1920, 1080, 1.0}, {"size 1000.000000x972.000000"}},
      {{"--start-maximized", "--window-width", "1000"}, {}, {"maximize"}},
      {{"--always-on-top", "--window-height", "600"}, {}, {"size 1520.000000x600.000000", "on-top"}},
      {{"--window-width", "Infinity", "--window-height", "1e400"}, {}, {"size 32767.000000x32767.000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    FakeShell shell;
    shell.fake_host.monitor = c.monitor;
    EXPECT_EQ(run(shell, c.args), kExitOk);
    EXPECT_EQ(shell.fake_host.window_calls(), c.calls);
  }
}

// The fake host still records a call that fails. The flag adds a second call, which shows that a
// failed resize neither stops the next step nor changes the exit code.
TEST(Startup, WindowErrorsAreIgnoredOneByOne) {
  FakeShell shell;
  shell.fake_host.window_error = "no window system";
  EXPECT_EQ(run(shell, std::vector<std::string>{"--always-on-top"}), kExitOk);
  EXPECT_EQ(shell.fake_host.window_calls(),
            (std::vector<std::string>{"size 1520.000000x1120.000000", "on-top"}));
}

TEST(Startup, SettingOverridesAreSavedAndStayForLaterStarts) {
  remove_settings();
  {
    FakeShell shell;
    // The values are untidy on purpose: the directory must be stored without its outer spaces and
    // the theme in lower case. --no-forge takes no value, so the argument after it must still be
    // read as a flag.
    std::vector<std::string> args{"--minecraft-dir",   " /games/mc ", "--theme",    "DARK", "--no-forge",
                                  "--archive-channel", "beta",        "--language", "de"};
    EXPECT_EQ(run(shell, args), kExitOk);
  }
  ASSERT_TRUE(std::filesystem::exists(settings::settings_path()));
  // A new shell and no flags, so the values below can only come from the file the first start
  // wrote.
  FakeShell later;
  later.commands = {{"load_settings", json::object()}};
  EXPECT_EQ(run(later, std::vector<std::string>{}), kExitOk);
  ASSERT_EQ(later.answers.size(), 1u);
  json s = json::parse(later.answers[0].text);
  EXPECT_EQ(s["minecraftDir"], "/games/mc");
  EXPECT_EQ(s["theme"], "dark");
  EXPECT_EQ(s["installForge"], false);
  EXPECT_EQ(s["archiveChannel"], "beta");
  EXPECT_EQ(s["language"], "de");
}

// The beta channel's sources are the blank ones: a start with the beta flag
// must not store the release channel's sources that loading filled in.
TEST(Startup, BetaChannelFlagStoresNoReleaseSources) {
  const std::string release_version = settings::default_version_url("release");
  const std::string release_archive = settings::default_modpack_url("release");
  struct Case {
    const char* name;
    bool stored_beta_with_release_sources;  // as an earlier start stored them
    std::vector<std::string> args;
    std::string version_url, modpack_url;
  };
  // The second case shows that the channel is matched without regard to case and outer spaces, and
  // that an address given by flag survives while the version source beside it stays blank.
  const Case cases[] = {
      {"no settings yet", false, {"--archive-channel", "beta"}, "", ""},
      {"an archive URL given too",
       false,
       {"--archive-channel", " Beta ", "--archive-url", "https://example.test/beta.zip"},
       "",
       "https://example.test/beta.zip"},
      {"release sources stored with beta", true, {"--archive-channel", "beta"}, "", ""},
      {"the release flag keeps them",
       false,
       {"--archive-channel", "release"},
       release_version,
       release_archive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    remove_settings();
    if (c.stored_beta_with_release_sources) {
      // The defaults carry the release sources, so changing only the channel gives the mixed file
      // this case needs.
      records::InstallerSettings stored = settings::default_settings();
      stored.archive_channel = "beta";
      ASSERT_TRUE(settings::write_settings_file(stored).ok());
    }
    FakeShell shell;
    shell.commands = {{"load_settings", json::object()}};
    EXPECT_EQ(run(shell, c.args), kExitOk);
    // The same two values are checked in the file and in the answer, which spell their keys
    // differently: remote_version_url on disk, remoteVersionUrl for the interface.
    const json file = json::parse(zr::testing::read_file(settings::settings_path()));
    EXPECT_EQ(file["remote_version_url"], c.version_url);
    EXPECT_EQ(file["modpack_url"], c.modpack_url);
    ASSERT_EQ(shell.answers.size(), 1u);
    const json loaded = json::parse(shell.answers[0].text);
    EXPECT_EQ(loaded["remoteVersionUrl"], c.version_url);
    EXPECT_EQ(loaded["modpackUrl"], c.modpack_url);
  }
  // Leaves no beta settings behind for a test that runs next in the same process.
  remove_settings();
}

// A flag that does not name the language leaves it as a start without flags
// would: none chosen on a first start (the interface takes the system's), the
// stored one later.
TEST(Startup, FlagsLeaveTheLanguageChoiceAlone) {
  struct Case {
    const char* name;
    const char* stored_language;  // nullptr: no settings file yet
    std::vector<std::string> args;
    std::string language;
  };
  const Case cases[] = {
      {"first start, another flag", nullptr, {"--minecraft-dir", "/games/mc"}, ""},
      {"first start, the language flag", nullptr, {"--theme", "dark", "--language", "ro"}, "ro"},
      {"a stored choice, another flag", "de", {"--theme", "dark"}, "de"},
      {"a stored choice, the language flag", "de", {"--language", "pt"}, "pt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    remove_settings();
    if (c.stored_language) {
      records::InstallerSettings stored = settings::default_settings();
      stored.language = c.stored_language;
      ASSERT_TRUE(settings::write_settings_file(stored).ok());
    }
    FakeShell shell;
    EXPECT_EQ(run(shell, c.args), kExitOk);
    const json file = json::parse(zr::testing::read_file(settings::settings_path()));
    EXPECT_EQ(file["language"], c.language);
    // A second start without flags must report the same choice, including the empty one, so
    // loading does not fill in a language.
    FakeShell later;
    later.commands = {{"load_settings", json::object()}};
    EXPECT_EQ(run(later, std::vector<std::string>{}), kExitOk);
    ASSERT_EQ(later.answers.size(), 1u);
    EXPECT_EQ(json::parse(later.answers[0].text)["language"], c.language);
  }
  remove_settings();
}

TEST(Startup, AFailedSaveIsIgnored) {
  // A regular file where the settings folder must be.
  std::filesystem::path folder = std::filesystem::path(settings::settings_path()).parent_path();
  // Must come before the write: the path has to be free before a file can take the folder's name.
  remove_settings();
  zr::testing::write_file(folder, "in the way");
  FakeShell shell;
  shell.commands = {{"load_settings", json::object()}};
  EXPECT_EQ(run(shell, std::vector<std::string>{"--theme", "dark"}), kExitOk);
  ASSERT_EQ(shell.answers.size(), 1u);
  // The answer reflects what could be stored, so a flag whose save failed does not show up here,
  // though the start itself succeeds.
  EXPECT_NE(json::parse(shell.answers[0].text)["theme"], "dark");
  // Clears the blocking file; left in place, it would make later saves fail as well.
  remove_settings();
}

TEST(Startup, LaunchRequestReachesGetLaunchOptions) {
  FakeShell shell;
  shell.commands = {{"get_launch_options", json::object()}};
  // The space and the capital are there to be tidied: " Uninstall" must come out as "uninstall".
  EXPECT_EQ(run(shell, std::vector<std::string>{"--action", " Uninstall", "--auto-run"}), kExitOk);
  ASSERT_EQ(shell.answers.size(), 1u);
  EXPECT_EQ(shell.answers[0].text, R"({"action":"uninstall","autoRun":true})");
}

TEST(Startup, AShellThatFailsEndsWith101) {
  FakeShell shell;
  shell.outcome = fail("cannot open display");
  EXPECT_EQ(run(shell, std::vector<std::string>{}), kExitStartupFailed);
}

TEST(Startup, MainArgumentsSkipTheProgramPath) {
  FakeShell shell;
  shell.commands = {{"get_launch_options", json::object()}};
  char prog[] = "ziduravadurer-setup", flag[] = "--auto-run";
  // Laid out as main receives it: the program path first and a closing null pointer that the count
  // of 2 leaves out.
  char* argv[] = {prog, flag, nullptr};
  EXPECT_EQ(run(shell, 2, argv), kExitOk);
  EXPECT_EQ(json::parse(shell.answers.at(0).text)["autoRun"], true);
}

}  // namespace
}  // namespace zr::app
