// The NeoForge installer run with the real JDK and the stand-in installer jar
// built from tests/fixtures/neoforge-installer.
#include "installer/launchers/neoforge_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "installer/run/run_context.h"
#include "installer/run/step_services.h"
#include "installer/settings/java_detect.h"
#include "tests/launchers/neoforge_target.h"
#include "tests/support/fake_host.h"
#include "tests/support/neoforge_standin.h"
#include "tests/support/test_support.h"

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;

#ifndef _WIN32
// The installer runs on the JDK, which wine does not have.

// What the official launcher leaves after its first start.
const char* const kLauncherProfiles =
    R"({"profiles":{"a1":{"name":"","type":"latest-release","lastVersionId":"latest-release"}},)"
    R"("settings":{"locale":"en-us"},"version":3})";

// Leaves the javaArgs member out when none are given, so the edit has to add it rather than change
// it.
std::string profiles_with(const std::string& version, const std::string& java_args = "") {
  json doc = {{"profiles", {{"NeoForge", {{"lastVersionId", version}, {"name", "NeoForge"}}}}}};
  if (!java_args.empty()) doc["profiles"]["NeoForge"]["javaArgs"] = java_args;
  return doc.dump();
}

class NeoForgeRun : public ::testing::Test {
 protected:
  ScratchDir dir_;
  fs::path game_ = dir_ / ".minecraft";
  fs::path jar_ = dir_ / "neoforge-21.1.77-installer.jar";
  fs::path record_ = dir_ / "installer.record";
  ScopedEnv record_env_{"ZR_STANDIN_RECORD", record_.c_str()};
  testing::FakeHost host_;
  records::InstallerSettings settings_;
  run::StepServices services_;

  void SetUp() override {
    services_.detect_java = [](std::string_view configured) { return settings::detect_java(configured); };
    std::string why;
    ASSERT_TRUE(testing::make_standin_installer_jar(jar_, {}, &why)) << why;
    fs::create_directories(game_);
    settings_.minecraft_dir = game_.string();
    settings_.minecraft_memory_mib = 6144;
  }

  // Builds a new context on each call, so changes made to settings_ or services_ between calls
  // take effect, while host_ is shared by the calls of one test. Nobody else holds the default
  // token, so it is never cancelled.
  run::StepResult run(const host::CancelToken& token = host::CancelToken()) {
    run::RunContext ctx(
        {.settings = settings_, .host = &host_, .cancel_token = token, .services = &services_});
    return configure_official_launcher(ctx, jar_, kTarget);
  }

  // Keeps the events of one kind, in the order the host returns them. The cancel test calls this
  // from a second thread while run() is still working.
  std::vector<json> events(std::string_view kind) const {
    std::vector<json> out;
    for (const auto& e : host_.events()) {
      json payload = json::parse(e.payload);
      if (payload["kind"] == kind) out.push_back(payload);
    }
    return out;
  }

  // The installer's record: pid, working folder, arguments.
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::error_code ec;
    // No record gives an empty list, not an error: the cancel test polls before the installer has
    // started.
    if (!fs::is_regular_file(record_, ec)) return lines;
    std::string text = read_file(record_);
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

TEST_F(NeoForgeRun, InstallsAndSetsTheMemoryOnTheProfile) {
  write_file(game_ / "launcher_profiles.json", kLauncherProfiles);
  auto result = run();
  ASSERT_TRUE(result) << result.error().message;

  const auto lines = recorded();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "cwd=" + game_.string());
  EXPECT_EQ(lines[2], "--installClient");
  EXPECT_EQ(lines[3], game_.string());
  EXPECT_TRUE(fs::is_regular_file(game_ / "versions/neoforge-21.1.77/neoforge-21.1.77.json"));

  json profiles = json::parse(read_file(game_ / "launcher_profiles.json"));
  // kLauncherProfiles has no NeoForge entry, so the profile comes from the installer and javaArgs
  // from the edit after it. The a1 profile and the settings must come through both.
  EXPECT_EQ(profiles["profiles"]["NeoForge"]["javaArgs"], "-Xmx6144M");
  EXPECT_EQ(profiles["profiles"]["NeoForge"]["lastVersionId"], "neoforge-21.1.77");
  EXPECT_EQ(profiles["profiles"]["a1"]["type"], "latest-release");
  EXPECT_EQ(profiles["settings"]["locale"], "en-us");
  // The backup holds the file as it was before our edit.
  json backup = json::parse(read_file(game_ / "launcher_profiles.json.ziduravadurer-backup"));
  EXPECT_FALSE(backup["profiles"]["NeoForge"].contains("javaArgs"));

  const auto logs = events("log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["statusMessage"], "Installing NeoForge 21.1.77 for Minecraft 1.21.1.");
}

TEST_F(NeoForgeRun, ReportsProgressWhileTheInstallerRuns) {
  write_file(game_ / "launcher_profiles.json", kLauncherProfiles);
  ScopedEnv delay("ZR_STANDIN_DELAY_MS", "1200");
  auto result = run();
  ASSERT_TRUE(result) << result.error().message;
  const auto progress = events("progress");
  ASSERT_GE(progress.size(), 5u);
  // Step progress starts at 26 and climbs by one per event up to 96. The overall figure follows by
  // integer division: 26 gives 55 + 286 / 100 = 57, 28 gives 55 + 308 / 100 = 58, and 96 gives 55
  // + 1056 / 100 = 65, the cap.
  int expected = 26;
  for (const auto& e : progress) {
    EXPECT_EQ(e["statusMessage"], "Installing NeoForge...");
    EXPECT_EQ(e["stepIndex"], 6);
    EXPECT_EQ(e["stepProgress"], expected);
    EXPECT_EQ(e["overallProgress"], std::min(55 + expected * 11 / 100, 65));
    expected = std::min(expected + 1, 96);
  }
}

TEST_F(NeoForgeRun, CancelKillsTheInstallerAndLeavesTheProfilesAlone) {
  write_file(game_ / "launcher_profiles.json", kLauncherProfiles);
  ScopedEnv delay("ZR_STANDIN_DELAY_MS", "60000");
  host::CancelToken token;
  std::atomic<bool> finished{false};
  // Cancels once the record is there and run() has reported twice, so the cancel meets a live
  // process. The finished flag ends the wait if run() returns early; without it the join below
  // could hang.
  std::thread canceller([&] {
    // The record's content, not its name: pid, folder and both arguments.
    while (!finished && (events("progress").size() < 2 || recorded().size() < 4)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    token.cancel();
  });
  auto result = run(token);
  // Flag and join both come before the first ASSERT: returning from the test with the thread still
  // joinable would end the whole program through std::terminate.
  finished = true;
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), run::RunError::cancelled("Cancelled by user"));
  const auto lines = recorded();
  ASSERT_EQ(lines.size(), 4u) << "the installer left no complete record";
  const std::string pid = lines[0].substr(4);
  // A killed child keeps its /proc entry until it has been waited for, so this needs the process
  // reaped as well as killed.
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the installer still runs";
  EXPECT_EQ(read_file(game_ / "launcher_profiles.json"), kLauncherProfiles);
  EXPECT_FALSE(fs::exists(game_ / "launcher_profiles.json.ziduravadurer-backup"));
}

TEST_F(NeoForgeRun, FailingInstaller) {
  struct Case {
    const char* name;
    const char* exit_code;  // the knob; nullptr runs the installer as it is
    bool profile_file;
  };
  const Case cases[] = {
      {"exit 1", "1", true},
      {"no launcher profile in the game folder", nullptr, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty game folder; otherwise the profile file of the first would
    // still be there for the second, which needs it missing.
    fs::remove_all(game_);
    fs::create_directories(game_);
    if (c.profile_file) write_file(game_ / "launcher_profiles.json", kLauncherProfiles);
    ScopedEnv exit("ZR_STANDIN_EXIT", c.exit_code);
    auto result = run();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), run::RunError::failed("NeoForge installer failed.")) << c.name;
    if (c.profile_file) {
      EXPECT_EQ(read_file(game_ / "launcher_profiles.json"), kLauncherProfiles);
    }
  }
}

// The installer leaves its profile in the game folder; the launcher data root
// (a fixture folder) decides which profile files get the memory.
TEST_F(NeoForgeRun, ProfileFilesUnderTheLauncherDataRoot) {
  // A failed update reports this prefix, then a reason for each file that exists, the main file
  // first. With neither file present no reason follows, and the message ends in the prefix's
  // blank.
  const std::string prefix = "NeoForge installed, but its Official Launcher profile could not be updated. ";
  const std::string main_file = "launcher_profiles.json";
  const std::string store_file = "launcher_profiles_microsoft_store.json";
  struct Case {
    const char* name;
    std::optional<std::string> main, store;
    std::optional<std::string> message;  // none: success
    bool main_updated, store_updated;
  };
  // One updated file is enough for success: in "first lacks the profile" the main file is refused,
  // the store file is changed, and no error comes back.
  const Case cases[] = {
      {"neither file", std::nullopt, std::nullopt, prefix, false, false},
      {"only the store file", std::nullopt, profiles_with("neoforge-21.1.77"), std::nullopt, false, true},
      {"first lacks the profile", std::string(kLauncherProfiles), profiles_with("neoforge-21.1.77"),
       std::nullopt, false, true},
      {"both refused", std::string(kLauncherProfiles), profiles_with("neoforge-20.4.1"),
       prefix + main_file + ": NeoForge installer-created launcher profile was not found. " + store_file +
           ": NeoForge launcher profile points to an unexpected version.",
       false, false},
      {"not UTF-8", std::string("{\"profiles\":\"\xff\"}"), std::nullopt,
       prefix + main_file + ": stream did not contain valid UTF-8", false, false},
      {"both updated", profiles_with("neoforge-21.1.77", "-Xmx2G -XX:+UseG1GC"),
       profiles_with("neoforge-21.1.77"), std::nullopt, true, true},
  };
  // The installer needs this file in the game folder and fails without it, as FailingInstaller
  // shows; it is not one of the files under the data root.
  write_file(game_ / "launcher_profiles.json", kLauncherProfiles);
  for (const auto& c : cases) {
    ScratchDir root;
    settings_.launcher_data_root = root.path().string();
    if (c.main) write_file(root / main_file, *c.main);
    if (c.store) write_file(root / store_file, *c.store);
    auto result = run();
    if (c.message) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), run::RunError::failed(*c.message)) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message;
    }
    if (c.main) {
      EXPECT_EQ(read_file(root / main_file) != *c.main, c.main_updated) << c.name;
    }
    if (c.store) {
      EXPECT_EQ(read_file(root / store_file) != *c.store, c.store_updated) << c.name;
    }
    // Only "both updated" sets main_updated: its old -Xmx2G is replaced in place and the flag
    // after it stays.
    if (c.main_updated) {
      EXPECT_EQ(json::parse(read_file(root / main_file))["profiles"]["NeoForge"]["javaArgs"],
                "-Xmx6144M -XX:+UseG1GC");
    }
  }
  // A blank data root means the game folder.
  settings_.launcher_data_root = "   ";
  auto result = run();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(json::parse(read_file(game_ / main_file))["profiles"]["NeoForge"]["javaArgs"], "-Xmx6144M");
}

TEST_F(NeoForgeRun, JavaFaults) {
  services_.detect_java = [](std::string_view) { return std::string(); };
  auto none = run();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), run::RunError::failed("Java is required to install NeoForge."));
  EXPECT_TRUE(host_.events().empty());
  EXPECT_FALSE(fs::exists(record_));

  write_file(dir_ / "java", "not a program");  // no execute bit, even for root
  services_.detect_java = [&](std::string_view) { return (dir_ / "java").string(); };
  auto refused = run();
  ASSERT_FALSE(refused);
  // An existing file gets past the check for a missing Java and fails only when the process is
  // started; error 13 is EACCES.
  EXPECT_EQ(refused.error(),
            run::RunError::failed("Failed to start NeoForge installer: Permission denied (os error 13)"));
}

#endif

TEST(WindowlessJava, JavawBesideJavaExeIsPreferred) {
  ScratchDir dir;
  write_file(dir / "a/JAVA.EXE", "");
  write_file(dir / "a/javaw.exe", "");
  write_file(dir / "b/java.exe", "");
  write_file(dir / "c/javaw.exe", "");
  write_file(dir / "c/java", "");
  struct Case {
    fs::path found, run;
  };
  // The name java.exe matches in any letter case, and javaw.exe replaces it only if it lies in the
  // same folder: a/ has one, b/ does not. In c/ a plain java stays as it is even with javaw.exe
  // beside it.
  const Case cases[] = {
      {dir / "a/JAVA.EXE", dir / "a/javaw.exe"},
      {dir / "b/java.exe", dir / "b/java.exe"},
      {dir / "c/javaw.exe", dir / "c/javaw.exe"},
      {dir / "c/java", dir / "c/java"},
  };
  for (const auto& c : cases) EXPECT_EQ(windowless_java(c.found), c.run) << c.found;
}

}  // namespace
}  // namespace zr::launchers
