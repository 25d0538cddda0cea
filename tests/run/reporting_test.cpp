/*
 * Tests what a run reports while it works: progress events to the host, lines in the run log, the
 * resume file and the timing history. Starting a step resets its byte counts and saves the resume
 * state, progress calls feed byte counts to the tracker in the run context, and completing the
 * step turns them into a history sample. The fixture's clock moves when a test advances it, so
 * speeds and remaining times come out as exact numbers. Several tests clear the recorded events
 * first, so that they count just the ones under test.
 */
#include "installer/run/reporting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "installer/run/engine_paths.h"
#include "tests/run/run_fixture.h"

namespace zr::run {
namespace {

using testing::RunTest;
using zr::testing::read_file;
using zr::testing::write_file;

// Step s of n owns the whole percents from (s-1)*100/n up to one below s*100/n, both rounded down,
// and the last step runs to 100. Step 2 of 9 therefore spans 11 to 21, and at 50 percent it shows
// 11 + 5 = 16. Halves round up: step 1 of 5 spans 0 to 19, and its midpoint 9.5 becomes 10.
TEST(OverallProgress, InstallAndUninstallRows) {
  // (step: percent 0, 50, 100)
  const int install[9][3] = {{0, 5, 10},   {11, 16, 21}, {22, 27, 32}, {33, 38, 43}, {44, 49, 54},
                             {55, 60, 65}, {66, 71, 76}, {77, 82, 87}, {88, 94, 100}};
  const int uninstall[5][3] = {{0, 10, 19}, {20, 30, 39}, {40, 50, 59}, {60, 70, 79}, {80, 90, 100}};
  const std::uint8_t percents[3] = {0, 50, 100};
  for (int s = 1; s <= 9; ++s) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(overall_progress(9, s, percents[i]), install[s - 1][i]) << s << " " << i;
  }
  for (int s = 1; s <= 5; ++s) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(overall_progress(5, s, percents[i]), uninstall[s - 1][i]) << s << " " << i;
  }
  EXPECT_EQ(overall_progress(1, 1, 50), 50);
  EXPECT_EQ(overall_progress(200, 1, 100), 0);  // hi is 0: capped at 0
}

TEST_F(RunTest, EventWithoutBytesHasExactJson) {
  auto ctx = make_context();
  emit_progress(*ctx, "progress", 3, "Extracting archive...", std::nullopt, 22);
  ASSERT_EQ(host_.events().size(), 1u);
  // Compared as raw text because key order and the difference between null and absent are both
  // part of the format. Without byte counts `stepProgress` is still present as null, while the
  // unit, speed and remaining-time members are left out.
  EXPECT_EQ(host_.events()[0].payload,
            "{\"kind\":\"progress\",\"action\":\"install\",\"stepIndex\":3,\"totalSteps\":9,"
            "\"stepName\":\"Extracting archive...\",\"stepProgress\":null,\"overallProgress\":22,"
            "\"statusMessage\":\"Extracting archive...\",\"timestamp\":\"2025-03-07 14:05:09\","
            "\"phase\":\"extracting\",\"etaConfidence\":\"warming\"}");
}

TEST_F(RunTest, EventWithBytesCarriesUnitsAndSpeed) {
  auto ctx = make_context(records::InstallAction::uninstall);
  // The numbers after the message are the step percent, the overall percent, the bytes done and
  // the bytes in total; the later call adds the resumed flag and the retry attempt. One reading is
  // not enough for a speed, so this event is still warming up.
  emit_progress(*ctx, "progress", 2, "x", 10, 20, 0, 10'000'000);
  // Without this second the two byte readings would have no time between them and no speed could
  // be worked out.
  clock_.advance(std::chrono::seconds(1));
  emit_progress(*ctx, "progress", 2, "x", 20, 22, 1'000'000, 10'000'000, true, 2);
  auto e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]["etaConfidence"], "warming");
  EXPECT_FALSE(e[0].contains("bytesPerSecond"));
  EXPECT_EQ(e[1]["phase"], "downloading");  // by step number, not by action
  EXPECT_EQ(e[1]["phaseProgress"], 20);
  EXPECT_EQ(e[1]["unitsCompleted"], 1'000'000);
  EXPECT_EQ(e[1]["unitsTotal"], 10'000'000);
  // 1,000,000 bytes in one second, with 9,000,000 left, gives 9 seconds to go.
  EXPECT_EQ(e[1]["bytesPerSecond"], 1'000'000);
  EXPECT_EQ(e[1]["etaSeconds"], 9);
  EXPECT_EQ(e[1]["etaConfidence"], "low");
  EXPECT_EQ(e[1]["resumed"], true);
  EXPECT_EQ(e[1]["retryAttempt"], 2);
  // `step_bytes()` is the step's total, not the 1,000,000 bytes done so far.
  EXPECT_EQ(ctx->progress.step_bytes(), 10'000'000u);
  // The parsed form sorts keys; check the writer's order on the raw text.
  const std::string raw = host_.events()[1].payload;
  EXPECT_LT(raw.find("\"phase\""), raw.find("\"phaseProgress\""));
  EXPECT_LT(raw.find("\"bytesTotal\""), raw.find("\"bytesPerSecond\""));
  EXPECT_LT(raw.find("\"etaConfidence\""), raw.find("\"resumed\""));
}

TEST_F(RunTest, BytesNotedBetweenEventsFeedTheEstimate) {
  auto ctx = make_context();
  begin_step(*ctx, 2, "Downloading");
  // Chunks of a steady 1 MB/s, none of them an event, then the first event.
  for (int ms = 0; ms < 1000; ms += 10) {
    // Each pass notes 1,000 bytes per elapsed millisecond and then moves the clock 10 ms. The last
    // note is 990,000 bytes at 990 ms, and the event that follows reports 1,000,000 at 1,000 ms,
    // which continues the same rate.
    ctx->progress.note_bytes(1'000ull * static_cast<std::uint64_t>(ms), 10'000'000);
    clock_.advance(std::chrono::milliseconds(10));
  }
  // Drops the event sent by `begin_step`, so the size check below counts the progress event alone.
  reset_events();
  emit_progress(*ctx, "progress", 2, "x", 10, 12, 1'000'000, 10'000'000);
  auto e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["bytesPerSecond"], 1'000'000);
  EXPECT_EQ(e[0]["etaSeconds"], 9);
  // The notes have already filled the warm-up, so the step's first progress event can carry an
  // estimate.
  EXPECT_NE(e[0]["etaConfidence"], "warming");
  // A new step starts warm-up again.
  begin_step(*ctx, 3, "Extracting");
  reset_events();
  emit_progress(*ctx, "progress", 3, "y", 10, 25, 2'000'000, 10'000'000);
  EXPECT_EQ(events()[0]["etaConfidence"], "warming");
}

TEST_F(RunTest, OverallPercentNeverGoesDownAndIsCapped) {
  auto ctx = make_context();
  // The second call asks for 30 after 43 and stays at 43. The third gives no overall percent and
  // gets null, not the last known value. The fourth asks for 250 and gets 100.
  emit_progress(*ctx, "progress", 4, "a", 100, 43);
  emit_progress(*ctx, "progress", 4, "b", 0, 30);
  emit_progress(*ctx, "progress", 4, "c");
  emit_progress(*ctx, "progress", 4, "d", 0, 250);
  auto e = events();
  EXPECT_EQ(e[1]["overallProgress"], 43);
  EXPECT_TRUE(e[2]["overallProgress"].is_null());
  EXPECT_TRUE(e[2]["stepProgress"].is_null());
  // With no step percent, `stepProgress` is sent as null but `phaseProgress` is dropped
  // altogether.
  EXPECT_FALSE(e[2].contains("phaseProgress"));
  EXPECT_EQ(e[3]["overallProgress"], 100);
}

TEST_F(RunTest, HistoryEstimateWhenTrackerHasNone) {
  auto ctx = make_context();
  PerformanceProfile history;
  // Recorded under the bucket for 400 bytes, the same total the events below use; a total in
  // another bucket would find no entry.
  record_phase_sample(history, "copying", 400, std::chrono::seconds(40));
  ctx->progress.set_history(history);
  emit_progress(*ctx, "progress", 5, "Copying files...", 25, 48, 100, 400);
  emit_progress(*ctx, "progress", 5, "Copying files...", 100, 54, 400, 400);
  auto e = events();
  // The clock has not moved, so the tracker has no speed and the history fills in: 300 of 400
  // bytes remain, and three quarters of 40 seconds is 30.
  EXPECT_EQ(e[0]["etaSeconds"], 30);
  EXPECT_EQ(e[0]["etaConfidence"], "low");
  EXPECT_FALSE(e[0].contains("bytesPerSecond"));
  // Equal counts: no history look-up, no tracker estimate.
  EXPECT_FALSE(e[1].contains("etaSeconds"));
  EXPECT_EQ(e[1]["etaConfidence"], "warming");
}

TEST_F(RunTest, HistoryEstimateIsTheCeilingOfTheWholeNumberShare) {
  struct Case {
    double ewma;
    std::uint64_t done, total, eta;
  };
  // 25 * (14 / 25) in doubles is 14.000000000000002, which must not round up to 15.
  for (const Case c : {Case{25, 11, 25, 14}, Case{25, 12, 25, 13}, Case{10, 1, 3, 7}, Case{1, 999, 1000, 1},
                       Case{3, 0, 7, 3}}) {
    // Each case needs its own context, because the tracker and the highest overall percent carry
    // over from one event to the next.
    auto ctx = make_context();
    reset_events();
    PerformanceProfile history;
    history.phases[performance_key("copying", c.total)] = PhasePerformance{1, c.ewma};
    ctx->progress.set_history(history);
    emit_progress(*ctx, "progress", 5, "Copying files...", 0, 48, c.done, c.total);
    auto e = events();
    ASSERT_EQ(e.size(), 1u);
    // The expected value is average * (total - done) / total, rounded up. For 1 of 3 bytes at 10
    // seconds that is 20 / 3 = 6.67, so 7; for 999 of 1000 at 1 second it is 0.001, so 1.
    EXPECT_EQ(e[0]["etaSeconds"], c.eta) << c.ewma << " " << c.done << "/" << c.total;
  }
}

TEST_F(RunTest, DoneEventHasDonePhase) {
  auto ctx = make_context(records::InstallAction::uninstall);
  // The `done` kind overrides the phase that the step number would give, while the total of 5
  // steps still comes from the action.
  emit_progress(*ctx, "done", 5, "Uninstall complete.", 100, 100);
  EXPECT_EQ(events()[0]["phase"], "done");
  EXPECT_EQ(events()[0]["action"], "uninstall");
  EXPECT_EQ(events()[0]["totalSteps"], 5);
}

// The event kinds are interface: the shared table holds them for the
// interface's tests too.
TEST_F(RunTest, EventKindsAreTheSharedTablesWords) {
  // The calls run in the order step, progress, log, done, and the comparison is by position, so
  // the shared table must list its words in that same order.
  auto ctx = make_context();
  begin_step(*ctx, 1, "Version Check");
  emit_progress(*ctx, "progress", 1, "Version checked.", 100, 11);
  log_line(*ctx, "a line");
  emit_progress(*ctx, "done", 9, "Installation complete.", 100, 100);
  std::vector<std::string> kinds;
  for (const auto& e : events()) kinds.push_back(e["kind"]);
  const auto table =
      nlohmann::json::parse(read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  EXPECT_EQ(kinds, table["eventKinds"].get<std::vector<std::string>>());
}

TEST_F(RunTest, LogLineAppendsToRunLogAndSendsEvent) {
  auto ctx = make_context();
  log_line(*ctx, "first");
  clock_.advance(std::chrono::seconds(61));
  // A log event takes its position from the context's current step. Step 3 of 9 begins at 22
  // percent, the value checked below; before any step the index and percent are both 0.
  ctx->current_step = 3;
  log_line(*ctx, "second");
  // The second line is stamped 61 seconds after the first, and the first is still there, so the
  // file is appended to and not rewritten.
  EXPECT_EQ(read_file(ctx->inputs.log_path), "[2025-03-07 14:05:09] first\n[2025-03-07 14:06:10] second\n");
  auto e = events();
  EXPECT_EQ(e[0]["kind"], "log");
  EXPECT_EQ(e[0]["stepIndex"], 0);
  EXPECT_EQ(e[0]["overallProgress"], 0);
  EXPECT_EQ(e[0]["statusMessage"], "first");
  EXPECT_EQ(e[1]["overallProgress"], 22);
  EXPECT_EQ(e[1]["phase"], "extracting");
}

TEST_F(RunTest, LogLineStillSendsWhenFolderCannotBeMade) {
  auto ctx = make_context();
  std::filesystem::create_directories(game());
  // With a regular file in the way the log folder can't be made. Losing the file line must not
  // cost the user the event.
  write_file(game() / "ziduravadurer_logs", "a file where the folder goes");
  log_line(*ctx, "lost line");
  EXPECT_EQ(logs(), std::vector<std::string>{"lost line"});
}

TEST_F(RunTest, BeginAndCompleteStepKeepResumeFile) {
  auto ctx = make_context();
  begin_step(*ctx, 1, "Version Check");
  const auto resume = game() / "ziduravadurer_progress.json";
  // Saved as soon as the step begins, with the completed step still one behind, so an interrupted
  // run shows which step was under way. The keys are sorted, and the timestamp has a compact form
  // unlike the one in events.
  EXPECT_EQ(read_file(resume),
            "{\n  \"archive_path\": \"\",\n  \"completed_step\": 0,\n  \"current_step\": 1,\n"
            "  \"extracted_dir\": \"\",\n  \"online_version\": \"\",\n  \"timestamp\": \"20250307_140509\",\n"
            "  \"work_dir\": \"\"\n}");
  complete_step(*ctx, 1);
  EXPECT_NE(read_file(resume).find("\"completed_step\": 1"), std::string::npos);
  EXPECT_TRUE(ctx->progress.history().phases.empty());  // no bytes, no sample
  auto e = events();
  // Completing a step updates the resume file but sends no event, so the one found here is from
  // `begin_step`.
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["kind"], "step");
  EXPECT_EQ(e[0]["stepProgress"], 0);
  EXPECT_EQ(e[0]["overallProgress"], 0);
}

TEST_F(RunTest, StepThatMovedBytesAddsOneHistorySample) {
  zr::testing::ScratchDir data;
  auto ctx = make_context(records::InstallAction::install, [&](RunInputs& in) {
    // Sets a file for the history to be saved to. Its folder `d` does not exist yet and has to be
    // created by the save.
    in.performance_path = data / "d/installer-performance.json";
  });
  begin_step(*ctx, 5, "Copy New Files");
  // The sample's bucket comes from the total, not from the bytes done: 3 MiB gives bucket 1, while
  // the 100 bytes done would give bucket 0.
  emit_progress(*ctx, "progress", 5, "Copying files...", 50, 49, 100, 3 * 1024 * 1024);
  clock_.advance(std::chrono::milliseconds(2500));
  complete_step(*ctx, 5);
  auto history = ctx->progress.history();
  ASSERT_EQ(history.phases.count("copying:1"), 1u);
  // A first sample is taken as the average unchanged, here the 2,500 ms between beginning and
  // completing the step.
  EXPECT_EQ(history.phases["copying:1"].ewma_seconds, 2.5);
  EXPECT_EQ(read_file(*ctx->inputs.performance_path),
            "{\n  \"phases\": {\n    \"copying:1\": {\n      \"samples\": 1,\n      \"ewmaSeconds\": 2.5\n   "
            " }\n  }\n}");
  // The next step starts with a clean byte count.
  begin_step(*ctx, 6, "Configure Launcher Profile");
  // This step moved no bytes, so a second history entry would mean that the count from step 5 had
  // leaked into it.
  complete_step(*ctx, 6);
  EXPECT_EQ(ctx->progress.history().phases.size(), 1u);
}

TEST_F(RunTest, UnwritableResumeFileLogsWarningAndGoesOn) {
  auto ctx = make_context();
  // A folder with the resume file's name makes the save fail whatever the platform's permissions
  // are.
  std::filesystem::create_directories(game() / "ziduravadurer_progress.json");
  begin_step(*ctx, 1, "Version Check");
  auto lines = logs();
  ASSERT_EQ(lines.size(), 1u);
  // `rfind` with position 0 tests for a prefix. The rest of the line is left open, since the
  // system's error text may vary.
  EXPECT_EQ(lines[0].rfind("Warning: could not save resume progress: ", 0), 0u) << lines[0];
  // The step event still goes out, so a failed resume save is a warning and does not end the run.
  EXPECT_EQ(texts("step"), std::vector<std::string>{"1:Version Check"});
}

TEST(RunErrors, Builders) {
  EXPECT_EQ(run_failed("x"), RunError::failed("x"));
  EXPECT_EQ(RunError::cancelled().message, "Cancelled by user");
  // An I/O error counts as a failure, which keeps it distinct from a cancellation by the user.
  EXPECT_EQ(run_error_from_io(std::make_error_code(std::errc::no_such_file_or_directory)).kind,
            RunError::Kind::failed);
}

}  // namespace
}  // namespace zr::run
