#include "installer/engine/run_job.h"

#include <gtest/gtest.h>

#include "installer/run/performance_profile.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "tests/engine/engine_child.h"
#include "tests/run/run_fixture.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using run::testing::RunTest;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

class RunJobTest : public RunTest {
 protected:
  records::InstallRequest request(records::InstallAction action) {
    records::InstallRequest r;
    r.action = action;
    r.settings.minecraft_dir = game().string();
    return r;
  }
  records::OperationResult run(const records::InstallRequest& r) {
    return run_install_job(host_, r, token_, services_);
  }

  // An offline machine: no source answers the version check and the download
  // fails, so an install ends in step 2.
  static run::StepServices offline_services() {
    run::StepServices s;
    s.fetch_online_version = [](const records::InstallerSettings&) {
      return run::OnlineVersionResult{std::nullopt, "no source answered"};
    };
    s.download_archive_step = [](run::RunContext&) -> run::StepResult {
      return run::RunError::failed("Failed to download archive: no source answered");
    };
    return s;
  }
  run::StepServices services_ = offline_services();
};

TEST_F(RunJobTest, LockPresentRefusesWithoutTouchingAnything) {
  for (bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "folder" : "file");
    fs::remove_all(game());
    const auto lock = game() / "ziduravadurer_install.lock";
    // A lock whose recorded owner still runs.
    auto owner = testing::start_sleeping_child();
    ASSERT_TRUE(owner.ok()) << owner.error();
    std::optional<std::uint64_t> started;
    while (!started) started = platform::process_start_time(owner->pid());
    const std::string text =
        "20240101_000000\npid=" + std::to_string(owner->pid()) + "\nstarted=" + std::to_string(*started);
    if (as_folder) {
      fs::create_directories(lock);
    } else {
      write_file(lock, text);
    }
    auto result = run(request(records::InstallAction::uninstall));
    EXPECT_EQ(result, (records::OperationResult{
                          false,
                          "Another operation seems to be running (lock file present). Please try again "
                          "later.",
                          false, false}));
    EXPECT_TRUE(fs::exists(lock));
    if (!as_folder) {
      EXPECT_EQ(read_file(lock), text);
    }
    EXPECT_FALSE(fs::exists(game() / "ziduravadurer_progress.json"));
    EXPECT_TRUE(fs::is_directory(game() / "ziduravadurer_logs"));
    EXPECT_TRUE(host_.events().empty());
  }
}

#ifndef _WIN32
// Links cannot be made by the Windows build's library.
TEST_F(RunJobTest, DanglingLinkAtLockPathAlsoRefuses) {
  fs::create_directories(game());
  fs::create_symlink(scratch_ / "nowhere", game() / "ziduravadurer_install.lock");
  EXPECT_FALSE(run(request(records::InstallAction::uninstall)).success);
  EXPECT_FALSE(fs::exists(scratch_ / "nowhere"));
}
#endif

TEST_F(RunJobTest, UnusableGameFolderTextIsRefusedBeforeAnythingIsCreated) {
  ScratchDir cwd;
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  fs::create_directories(cwd / "cut");
  const std::pair<std::string, std::string> cases[] = {
      {"", "Minecraft directory is required."},
      {"  ", "Minecraft directory is required."},
      {"games/mc", "Minecraft directory must be a full path, not one relative to the current folder."},
      {(cwd / "cut").string() + std::string("\0/x", 3), "Paths must not contain NUL characters."},
  };
  for (const auto& [text, message] : cases) {
    for (auto action : {records::InstallAction::install, records::InstallAction::uninstall}) {
      auto r = request(action);
      r.settings.minecraft_dir = text;
      EXPECT_EQ(run(r), (records::OperationResult{false, message, false, false})) << text;
    }
  }
  // Another path setting cut by a NUL would pick another archive.
  auto r = request(records::InstallAction::install);
  r.settings.minecraft_dir = (cwd / "cut").string();
  r.settings.local_archive_path = std::string("/etc/hostname\0.zip", 18);
  EXPECT_EQ(run(r),
            (records::OperationResult{false, "Paths must not contain NUL characters.", false, false}));
  fs::current_path(before);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(cwd / "cut"));
  EXPECT_TRUE(host_.events().empty());
}

TEST_F(RunJobTest, LockOfAKilledRunIsTakenOver) {
  auto owner = testing::start_sleeping_child();
  ASSERT_TRUE(owner.ok()) << owner.error();
  std::optional<std::uint64_t> started;
  while (!started) started = platform::process_start_time(owner->pid());
  ASSERT_TRUE(owner->kill().ok());
  ASSERT_TRUE(owner->wait().ok());
  write_file(game() / "ziduravadurer_install.lock", "20240101_000000\npid=" + std::to_string(owner->pid()) +
                                                        "\nstarted=" + std::to_string(*started));
  auto result = run(request(records::InstallAction::uninstall));
  EXPECT_EQ(result, (records::OperationResult{true, "Uninstall complete.", false, false}));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
}

TEST_F(RunJobTest, UninstallEndToEnd) {
  ScratchDir data;
  ScopedEnv local("LOCALAPPDATA", data.path().c_str());
  write_file(game() / "mods/a.jar", std::string(1000, 'a'));
  write_file(game() / "config/c.toml", "c");
  write_file(game() / "shaderpacks", "a file named like a folder");
  write_file(game() / "options.txt", "o");
  write_file(game() / "veldrastanversion.qzv", "1.0.0");
  write_file(game() / "tolvarsmpversion.qzpk", "0.9");
  write_file(game() / "servers.dat", "s");
  write_file(game() / "saves/w/level.dat", "world");
  auto r = request(records::InstallAction::uninstall);
  r.skip_steps = {1, 2, 3, 4, 5};  // ignored by an uninstall
  auto result = run(r);
  EXPECT_EQ(result, (records::OperationResult{true, "Uninstall complete.", false, false}));

  EXPECT_EQ(texts("step"),
            (std::vector<std::string>{"1:Confirm Uninstall", "2:Backup Folders", "3:Remove Folders",
                                      "4:Remove Version Files", "5:Cleanup"}));
  auto e = events();
  EXPECT_EQ(e.back()["kind"], "done");
  EXPECT_EQ(e.back()["stepIndex"], 5);
  EXPECT_EQ(e.back()["phase"], "done");
  EXPECT_EQ(e.back()["stepProgress"], 100);
  EXPECT_EQ(e.back()["overallProgress"], 100);
  EXPECT_EQ(e.back()["statusMessage"], "Uninstall complete.");
  EXPECT_EQ(logs().front(), "Uninstall confirmed by user request.");
  int last = 0;
  for (const auto& ev : e) {
    if (ev["overallProgress"].is_null()) continue;
    EXPECT_GE(ev["overallProgress"].get<int>(), last);
    last = ev["overallProgress"].get<int>();
  }

  EXPECT_EQ(read_file(game() / ".ziduravadurer-backups/player-files/20250307_140509/mods/a.jar"),
            std::string(1000, 'a'));
  EXPECT_TRUE(fs::exists(game() / ".ziduravadurer-backups/player-files/20250307_140509/config/c.toml"));
  EXPECT_FALSE(fs::exists(game() / "mods"));
  EXPECT_TRUE(fs::is_regular_file(game() / "shaderpacks"));
  EXPECT_FALSE(fs::exists(game() / "options.txt"));
  EXPECT_FALSE(fs::exists(game() / "veldrastanversion.qzv"));
  EXPECT_FALSE(fs::exists(game() / "tolvarsmpversion.qzpk"));
  EXPECT_TRUE(fs::exists(game() / "servers.dat"));
  EXPECT_TRUE(fs::exists(game() / "saves/w/level.dat"));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_progress.json"));

  const auto log = read_file(game() / "ziduravadurer_logs/uninstall_20250307_140509.log");
  EXPECT_EQ(log.rfind("[2025-03-07 14:05:09] Uninstall confirmed by user request.\n", 0), 0u);
  // Backup Folders moved bytes: one history sample, under the step-2 phase word.
  auto history =
      run::load_performance_profile(data / "ZiduravaduRER/ZiduravaduRER/data/installer-performance.json");
  EXPECT_EQ(history.phases.size(), 0u) << "a fixed clock gives a zero duration, which is ignored";
}

TEST_F(RunJobTest, FailedRunKeepsResumeRecordAndReleasesLock) {
  // Step 1 passes without an online version; the failed download ends the run.
  auto result = run(request(records::InstallAction::install));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, "Failed to download archive: no source answered");
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
  const auto resume = nlohmann::json::parse(read_file(game() / "ziduravadurer_progress.json"));
  EXPECT_EQ(resume["completed_step"], 1);
  EXPECT_EQ(resume["timestamp"], "20250307_140509");
}

TEST_F(RunJobTest, CancelledInstallAnswersCancelled) {
  token_.cancel();
  auto result = run(request(records::InstallAction::install));
  EXPECT_EQ(result, (records::OperationResult{false, "Cancelled by user", false, true}));
  EXPECT_FALSE(fs::exists(game() / "ziduravadurer_install.lock"));
  EXPECT_TRUE(fs::exists(game() / "ziduravadurer_progress.json"));
}

TEST_F(RunJobTest, UninstallRecordsHistorySampleWhenTimePasses) {
  ScratchDir data;
  ScopedEnv local("LOCALAPPDATA", data.path().c_str());
  // The clock moves a second on every event, so the backup step takes time.
  class TickingHost : public zr::testing::FakeHost {
   public:
    explicit TickingHost(platform::FixedClock& c) : clock(c) {}
    void emit(std::string_view event, std::string payload) override {
      clock.advance(std::chrono::seconds(1));
      FakeHost::emit(event, std::move(payload));
    }
    platform::FixedClock& clock;
  } ticking(clock_);
  write_file(game() / "mods/a.jar", std::string(1000, 'a'));
  auto result = run_install_job(ticking, request(records::InstallAction::uninstall), token_, services_);
  ASSERT_TRUE(result.success) << result.message;
  auto history =
      run::load_performance_profile(data / "ZiduravaduRER/ZiduravaduRER/data/installer-performance.json");
  ASSERT_EQ(history.phases.count("downloading:0"), 1u);
  EXPECT_EQ(history.phases["downloading:0"].samples, 1u);
}

}  // namespace
}  // namespace zr::engine
