/*
 * Sends commands by name with JSON arguments through dispatch_command and checks the answers a
 * page would get. DispatchHarness wires the dispatcher to a fake host and waits for the first
 * answer of a handled command, so a test reads the answer's flag and text, then what the host
 * recorded. A successful text is JSON, with the word null where there is nothing to return; a
 * failed one is a plain message. The settings file at settings_path() outlives a single harness,
 * so tests that assert its absence delete it first.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

#include <filesystem>

#include "app/messages.h"
#include "base/text.h"
#include "installer/launchers/launcher_detection.h"
#include "installer/records/installer_settings.h"
#include "installer/settings/settings_file.h"
#include "tests/app/dispatch_harness.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::app {
namespace {

using nlohmann::json;
using testing::DispatchHarness;
using zr::testing::ScratchDir;

// Kept by hand: a command left out of this list is simply not covered by the exactly-once test
// below, so a new command has to be added here too.
const char* const kAllCommands[] = {
    "select_folder",
    "open_folder",
    "list_windows_folders",
    "list_available_launchers",
    "open_launcher",
    "scan_environment",
    "inspect_system",
    "resolve_mc_dir",
    "ensure_ziduravadurer_server_entry",
    "get_mode_state",
    "switch_mode",
    "load_settings",
    "save_settings",
    "validate_paths",
    "plan_install",
    "run_install",
    "get_launch_options",
    "cancel_install",
};

#ifdef _WIN32
// A program of the system folder (System32).
std::filesystem::path system_program(const char* name) {
  wchar_t folder[MAX_PATH];
  // On success the return value is the length without the terminating zero, which is why it can
  // serve directly as the string length below.
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return std::filesystem::path(std::wstring(folder, n)) / name;
}
#endif

// A complete settings object in its command-interface form.
json stored_settings(DispatchHarness& h) {
  // Going through load_settings yields a record with its full set of keys, so a test can change or
  // erase one key and know that nothing else is wrong. EXPECT is used because ASSERT cannot return
  // from a function with a result.
  auto a = h.answer("load_settings");
  EXPECT_TRUE(a.ok) << a.text;
  return json::parse(a.text);
}

// Commands with required arguments answer here with an error and the others run their body; both
// ways must lead to one answer. A handled command that never answers would block the harness,
// which waits without a time limit.
TEST(Dispatch, EveryCommandIsAnsweredExactlyOnceEvenWithoutArguments) {
  DispatchHarness h;
  for (const char* name : kAllCommands) {
    SCOPED_TRACE(name);
    auto c = h.call(name);
    EXPECT_TRUE(c.handled);
    EXPECT_EQ(c.answers.size(), 1u);
  }
}

TEST(Dispatch, UnknownNamesAreLeftToTheShell) {
  DispatchHarness h;
  // Names match exactly: another case, a trailing space or the empty string is already a different
  // name. The harness does not wait for an unhandled command, so the empty answer list is read at
  // once.
  for (const char* name :
       {"Load_Settings", "LOAD_SETTINGS", "load_settings ", "", "plugin:app|version", "nope"}) {
    SCOPED_TRACE(name);
    auto c = h.call(name);
    EXPECT_FALSE(c.handled);
    EXPECT_TRUE(c.answers.empty());
  }
}

TEST(Dispatch, ArgumentErrorsNameCommandAndKeyAndTheBodyDoesNotRun) {
  struct Case {
    const char* command;
    json args;
    const char* key;
    const char* reason;  // part of the reader's text, when the value has the wrong kind
  };
  // The action is present but the settings are not. The error must still name the argument
  // `request` as its key and give the field lacking inside it as the reason.
  const json no_settings = {{"action", "install"}};
  // Null for a required top-level string reads as missing, while null inside a request is reported
  // as a wrong value. The strings with a NUL carry an explicit length because construction from a
  // plain literal stops at the first NUL: "/tmp\0/x" with length 7 keeps four characters, the NUL
  // and two more.
  const Case cases[] = {
      {"open_folder", json::object(), "path", "missing"},
      {"open_folder", {{"path", nullptr}}, "path", "missing"},
      {"open_folder", {{"path", 5}}, "path", "integer `5`"},
      {"select_folder", {{"initialDir", 5}}, "initialDir", "expected a string"},
      {"list_windows_folders", {{"path", true}}, "path", "boolean"},
      {"open_launcher", json::object(), "id", "missing"},
      {"resolve_mc_dir", {{"userSelectedDir", json::array()}}, "userSelectedDir", "sequence"},
      {"ensure_ziduravadurer_server_entry", json::object(), "userSelectedDir", "missing"},
      {"get_mode_state", {{"userSelectedDir", 7}}, "userSelectedDir", "integer"},
      {"switch_mode", {{"userSelectedDir", "/games"}}, "targetMode", "missing"},
      {"switch_mode", {{"targetMode", "vanilla"}}, "userSelectedDir", "missing"},
      {"save_settings", json::object(), "settings", "missing"},
      {"save_settings", {{"settings", "x"}}, "settings", "InstallerSettings"},
      {"validate_paths", {{"settings", 1}}, "settings", "InstallerSettings"},
      {"plan_install", {{"request", no_settings}}, "request", "settings"},
      {"run_install", {{"request", {{"forceReinstall", false}}}}, "request", "missing field `action`"},
      {"inspect_system", {{"request", {{"minecraftDir", "/"}}}}, "request", "javaPath"},
      {"inspect_system", {{"request", {{"minecraftDir", "/"}, {"javaPath", nullptr}}}}, "request", "null"},
      // A NUL would cut the path at the system call and act on another folder.
      {"open_folder", {{"path", std::string("/tmp\0/x", 7)}}, "path", "NUL"},
      {"select_folder", {{"initialDir", std::string("/\0", 2)}}, "initialDir", "NUL"},
      {"list_windows_folders", {{"path", std::string("/\0etc", 5)}}, "path", "NUL"},
      {"get_mode_state", {{"userSelectedDir", std::string("/tmp\0x", 6)}}, "userSelectedDir", "NUL"},
      {"switch_mode",
       {{"userSelectedDir", std::string("/tmp\0x", 6)}, {"targetMode", "vanilla"}},
       "userSelectedDir",
       "NUL"},
      {"resolve_mc_dir", {{"userSelectedDir", std::string("/tmp\0x", 6)}}, "userSelectedDir", "NUL"},
  };
  for (const auto& c : cases) {
    // A fresh harness for each row keeps the host's records and the running flag free of traces
    // from earlier rows.
    DispatchHarness h;
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto a = h.answer(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find(c.command), std::string::npos) << a.text;
    // The key is searched with its backticks, so a mere mention of the same word elsewhere in the
    // text does not satisfy the check.
    EXPECT_NE(a.text.find(std::string("`") + c.key + "`"), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(c.reason), std::string::npos) << a.text;
    // These three checks show that the body did not run: nothing was opened, no window call was
    // made and no operation was marked as running.
    EXPECT_TRUE(h.host.opened().empty());
    EXPECT_TRUE(h.host.window_calls().empty());
    EXPECT_FALSE(h.state.operation_running());
  }
}

TEST(Dispatch, ArgumentsThatAreNoObjectCountAsNone) {
  DispatchHarness h;
  // An array has no keys, so the path inside it is not picked up by position and `path` is
  // reported as the lacking argument. A command that needs no arguments succeeds even with null.
  auto a = h.answer("open_folder", json::array({"/tmp"}));
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("`path`"), std::string::npos);
  EXPECT_TRUE(h.answer("get_launch_options", nullptr).ok);
}

TEST(Dispatch, SaveSettingsWithABadRecordLeavesTheFileAlone) {
  // An earlier test in the same process may have saved settings. Without this removal the final
  // check could find that file; with it, the check also shows that loading alone does not create
  // one.
  std::filesystem::remove(settings::settings_path());
  DispatchHarness h;
  json settings = stored_settings(h);
  settings.erase("minecraftDir");
  auto a = h.answer("save_settings", {{"settings", settings}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("minecraftDir"), std::string::npos) << a.text;
  EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
}

TEST(Dispatch, PathsWithANulAreRefusedBeforeTheyAreUsed) {
  std::filesystem::remove(settings::settings_path());
  DispatchHarness h;
  json settings = stored_settings(h);
  // Length 18 reaches past the NUL at index 13, so the value keeps the NUL and four characters
  // after it. The record itself is well formed, so the refusal comes from the path check with its
  // fixed sentence, not from the argument reader.
  settings["javaPath"] = std::string("/usr/bin/java\0-evil", 18);
  auto saved = h.answer("save_settings", {{"settings", settings}});
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.text, "Paths must not contain NUL characters.");
  EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
  // Both request fields are present and are strings, so reading the request succeeds and the NUL
  // in minecraftDir is the reason for the refusal.
  auto inspected =
      h.answer("inspect_system", {{"request", {{"minecraftDir", std::string("/\0x", 3)}, {"javaPath", ""}}}});
  EXPECT_FALSE(inspected.ok);
  EXPECT_EQ(inspected.text, "Paths must not contain NUL characters.");
}

TEST(Dispatch, EverySettingsArgumentTakesTheArrayFormToo) {
  DispatchHarness h;
  json object = stored_settings(h);
  object["theme"] = "dark";
  json array = json::array();
  // The array form has no names; a value's position alone says which setting it is. The order must
  // therefore come from kInstallerSettingsKeys, and at() throws if the loaded record lacks one of
  // those keys.
  for (std::string_view key : records::kInstallerSettingsKeys) array.push_back(object.at(std::string(key)));
  json short_array = array;
  // Dropping just the last value must be enough for a refusal: the array form does not fill a
  // missing tail with defaults.
  short_array.erase(short_array.end() - 1);
  struct Case {
    const char* command;
    json settings;
    bool ok;
  };
  const Case cases[] = {
      {"validate_paths", object, true},       {"validate_paths", array, true},
      {"validate_paths", short_array, false}, {"save_settings", object, true},
      {"save_settings", array, true},         {"save_settings", short_array, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + (c.settings.is_array() ? "array" : "object"));
    auto a = h.answer(c.command, {{"settings", c.settings}});
    EXPECT_EQ(a.ok, c.ok) << a.text;
  }
  // The array form gives the same answer as the object form.
  EXPECT_EQ(h.answer("validate_paths", {{"settings", array}}).text,
            h.answer("validate_paths", {{"settings", object}}).text);
  // This save replaces what the loop stored, so the theme read back below is the one taken from
  // its position in the array.
  auto saved = h.answer("save_settings", {{"settings", array}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(stored_settings(h)["theme"], "dark");
}

TEST(Dispatch, SaveThenLoadSettings) {
  DispatchHarness h;
  json settings = stored_settings(h);
  settings["theme"] = "dark";
  auto saved = h.answer("save_settings", {{"settings", settings}});
  ASSERT_TRUE(saved.ok) << saved.text;
  // The command has no value to return, so its answer is the JSON word null, not an empty text.
  EXPECT_EQ(saved.text, "null");
  json loaded = stored_settings(h);
  EXPECT_EQ(loaded["theme"], "dark");
}

TEST(Dispatch, OpenFolder) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "game");
  zr::testing::write_file(dir / "game" / "options.txt", "x");
  const std::string game = (dir / "game").string();
  // The last member has two roles: the expected error text when ok is false, and the target the
  // host must have been asked to open when it is true.
  struct Case {
    std::string path;
    bool ok;
    std::string error_or_opened;
  };
  const Case cases[] = {
      {"", false, std::string(msg::kPathEmpty)},
      {" \t ", false, std::string(msg::kPathEmpty)},
      {game + "/missing", false, std::string(msg::kPathMissing)},
      {" " + game, false, std::string(msg::kPathMissing)},  // tested as received, untrimmed
      {game, true, game},
      {game + "/options.txt", true, game},  // a file opens the folder that holds it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.path + "'");
    DispatchHarness h;
    auto a = h.answer("open_folder", {{"path", c.path}});
    EXPECT_EQ(a.ok, c.ok) << a.text;
    if (c.ok) {
      EXPECT_EQ(a.text, "null");
      // For options.txt the recorded target is the game folder, so the host receives the parent
      // folder and never the file's own path.
      EXPECT_EQ(h.host.opened(), std::vector<std::string>{c.error_or_opened});
    } else {
      EXPECT_EQ(a.text, c.error_or_opened);
      EXPECT_TRUE(h.host.opened().empty());
    }
  }
}

TEST(Dispatch, SelectFolder) {
  {
    DispatchHarness h;  // no start folder, cancelled
    EXPECT_EQ(h.answer("select_folder").text, "null");
    EXPECT_EQ(h.answer("select_folder", {{"initialDir", nullptr}}).text, "null");
    EXPECT_EQ(h.answer("select_folder", {{"initialDir", "   "}}).text, "null");
    // A missing, a null and a blank start folder all reach the host as an empty string, hence the
    // trailing space in each record.
    EXPECT_EQ(h.host.window_calls(), (std::vector<std::string>{"pick ", "pick ", "pick "}));
  }
  {
    DispatchHarness h;
    // The quotes, the backslash and the non-ASCII letter need correct JSON encoding; a path pasted
    // unescaped between quotes would not parse back to the same string.
    h.host.picked_folder = "/games/\"mc\"\\ö";
    auto a = h.answer("select_folder", {{"initialDir", "  /games  "}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(json::parse(a.text), "/games/\"mc\"\\ö");
    // The start folder is trimmed before it reaches the dialog, unlike the path of open_folder,
    // which is used as received.
    EXPECT_EQ(h.host.window_calls(), std::vector<std::string>{"pick /games"});
  }
}

TEST(Dispatch, FixedAnswers) {
  DispatchHarness h;
  EXPECT_EQ(h.answer("get_launch_options").text, R"({"action":null,"autoRun":false})");
  EXPECT_EQ(h.answer("cancel_install").text, "false");
  // Changed after the first answer on the same harness: the command has to read the launch state
  // at each call rather than keep its first result.
  h.launch.action = "uninstall";
  h.launch.auto_run = true;
  EXPECT_EQ(h.answer("get_launch_options").text, R"({"action":"uninstall","autoRun":true})");
}

TEST(Dispatch, ListWindowsFoldersAnswersItsRecordOrTheSystemText) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "b");
  DispatchHarness h;
  auto a = h.answer("list_windows_folders", {{"path", dir.path().string()}});
  ASSERT_TRUE(a.ok) << a.text;
  json listing = json::parse(a.text);
  EXPECT_EQ(listing["entries"].size(), 1u);
  // Neither x nor y exists. The system's not-found code, 2, must appear in the text, so the cause
  // is passed on instead of a general message.
  auto missing = h.answer("list_windows_folders", {{"path", (dir / "x" / "y").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("(os error 2)"), std::string::npos) << missing.text;
}

TEST(Dispatch, InspectSystemReadsTheDisplayFromTheHost) {
  DispatchHarness h;
  // The size is passed on unscaled: the answer says 2560 wide with a factor of 1.25, not the 2048
  // logical pixels that dividing would give.
  h.host.monitor = host::MonitorInfo{2560, 1440, 1.25};
  json request = {{"minecraftDir", "/"}, {"javaPath", ""}};
  auto a = h.answer("inspect_system", {{"request", request}});
  ASSERT_TRUE(a.ok) << a.text;
  json p = json::parse(a.text);
  EXPECT_EQ(p["displayWidth"], 2560);
  EXPECT_EQ(p["displayHeight"], 1440);
  EXPECT_EQ(p["scaleFactor"], 1.25);
  EXPECT_EQ(p["storagePath"], "/");

  // Without a monitor the inspection still answers: the width becomes null and a warning tells
  // why. The warning is searched for in the list because other checks may add their own.
  h.host.monitor.reset();
  p = json::parse(h.answer("inspect_system", {{"request", request}}).text);
  EXPECT_TRUE(p["displayWidth"].is_null());
  std::vector<std::string> warnings = p["warnings"];
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Display detection: No active monitor was reported."),
            warnings.end());
}

// The detected launchers in detection order, each without its launch target.
TEST(Dispatch, ListAvailableLaunchersAnswersTheDetectedList) {
  ScratchDir dir;
  // PATH, ProgramFiles and the Flatpak folder are turned away from the real machine, so a launcher
  // installed there cannot slip into the exact list compared below.
  zr::testing::ScopedEnv path("PATH", (dir / "bin").c_str());
  zr::testing::ScopedEnv program_files("ProgramFiles", nullptr);
  zr::testing::ScopedEnv flatpak("FLATPAK_SYSTEM_DIR", (dir / "flatpak").c_str());
  const std::filesystem::path local = std::getenv("LOCALAPPDATA");
  const std::filesystem::path appdata = std::getenv("APPDATA");
#ifdef _WIN32
  // Found, never started.
  zr::testing::write_file(local / "Programs/PrismLauncher/prismlauncher.exe", "");
#else
  zr::testing::write_script(local / "Programs/PrismLauncher/prismlauncher.exe", "exit 0\n");
#endif
  zr::testing::write_file(local / "Microsoft/WindowsApps/MinecraftLauncher.exe", "");
  (void)launchers::list_launchers_cached(true);  // as the warm-up would have filled it
  // The launcher list was filled just above, after the variables and files were in place; filled
  // any earlier, it would lack the two launchers this test sets up.
  DispatchHarness h;
  auto a = h.answer("list_available_launchers");
  ASSERT_TRUE(a.ok) << a.text;
  const auto prism = appdata / "PrismLauncher";
  const auto game = appdata / ".minecraft";
  // Built in the answer's own key order, so the text is compared exactly.
  const auto entry = [](const char* id, const char* name, const std::filesystem::path& root,
                        const std::filesystem::path& game_dir) {
    // The ordered type keeps insertion order, whereas plain json sorts its keys and would put
    // dataRoot before id.
    return nlohmann::ordered_json{{"id", id},
                                  {"name", name},
                                  {"dataRoot", base::path_text(root)},
                                  {"minecraftDir", base::path_text(game_dir)}};
  };
  // Prism's game folder lies inside a named instance, while the official launcher uses one folder
  // as both data root and game folder. This test creates none of them, so the paths are answered
  // without having to exist.
  EXPECT_EQ(a.text,
            nlohmann::ordered_json::array(
                {entry("prism", "Prism Launcher", prism, prism / "instances" / "ZiduravaduRER" / "minecraft"),
                 entry("official", "Official Minecraft Launcher", game, game)})
                .dump());
}

TEST(Dispatch, OpenLauncherAnswersNullOrTheBodysText) {
  ScratchDir dir;
  zr::testing::ScopedEnv path("PATH", (dir / "bin").c_str());
  zr::testing::ScopedEnv program_files("ProgramFiles", (dir / "Program Files").c_str());
#ifdef _WIN32
  // A real Windows program that ends at once stands in for the launcher.
  std::filesystem::create_directories(dir / "Program Files/MultiMC");
  std::filesystem::copy_file(system_program("hostname.exe"), dir / "Program Files/MultiMC/MultiMC.exe");
#else
  zr::testing::write_script(dir / "Program Files/MultiMC/MultiMC.exe", "exit 0\n");
#endif
  DispatchHarness h;
  // An id of blanks counts as empty and is refused with its own text before any launcher is
  // started.
  auto empty = h.answer("open_launcher", {{"id", "  "}});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.text, "Launcher selection is empty.");
  auto started = h.answer("open_launcher", {{"id", "multimc"}});
  EXPECT_TRUE(started.ok) << started.text;
  EXPECT_EQ(started.text, "null");
}

}  // namespace
}  // namespace zr::app
