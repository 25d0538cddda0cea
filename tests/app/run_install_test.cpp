/*
 * Checks how install runs, their cancel tokens and the busy flag in the shared installer state
 * behave when runs overlap, end, throw or are cancelled. Jobs are plain callables, so a gated job
 * can hold a run open at a known point while the test thread looks at the state, and promises
 * carry tokens and answers back between threads. A test waits for the gated job to start before
 * acting on it and releases it before waiting for its answer; the reverse order would block
 * forever.
 */
#include "app/run_install.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/messages.h"
#include "tests/app/dispatch_harness.h"

namespace zr::app {
namespace {

using nlohmann::json;

// A job that waits until released and reports what its token said.
struct GatedJob {
  // A promise can be set only once, so one GatedJob serves one run that really executes; a second
  // would throw from set_value.
  std::promise<void> started;
  std::promise<void> release;
  // Must stay below release: members are initialised in declaration order, and this takes the
  // future out of it.
  std::shared_future<void> released{release.get_future().share()};
  std::promise<host::CancelToken> token;

  // The job captures this, so the GatedJob has to outlive the run.
  InstallJob job() {
    return [this](host::Host&, records::InstallRequest, host::CancelToken cancel) {
      // Handed over before started is set, so a test woken by started finds the token ready.
      token.set_value(cancel);
      started.set_value();
      released.wait();
      records::OperationResult r;
      // Read only after the release, so a cancel made while the job was held shows up in the
      // result.
      r.cancelled = cancel.is_cancelled();
      r.success = !r.cancelled;
      r.message = r.cancelled ? "Cancelled by user" : "done";
      return r;
    };
  }
};

struct Answers {
  std::promise<CommandAnswer> promise;
  std::future<CommandAnswer> future = promise.get_future();
  // Captures this, so the Answers must live until the run has answered. A run that answered twice
  // would throw on the second set_value.
  Responder responder() {
    return [this](CommandAnswer a) { promise.set_value(std::move(a)); };
  }
};

records::OperationResult ok_result() { return {true, "done", false, false}; }

TEST(RunInstall, SecondRunIsRefusedWhileTheFirstGoesOn) {
  testing::DispatchHarness h;
  GatedJob gated;
  Answers first, second;
  run_install(h.host, h.state, h.tasks, {}, gated.job(), first.responder());
  gated.started.get_future().wait();
  run_install(
      h.host, h.state, h.tasks, {},
      [](host::Host&, records::InstallRequest, host::CancelToken) { return ok_result(); },
      second.responder());
  // This returns while the first job is still held, so a refusal doesn't queue behind the running
  // job. The refused call must also leave the first run's busy flag set.
  auto refused = second.future.get();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, msg::kOperationRunning);
  EXPECT_TRUE(h.state.operation_running());

  gated.release.set_value();
  auto done = first.future.get();
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.text, R"({"success":true,"message":"done","requiresConfirmation":false,"cancelled":false})");
}

TEST(RunInstall, CancelReachesTheRunningJobsToken) {
  testing::DispatchHarness h;
  GatedJob gated;
  Answers run;
  EXPECT_FALSE(cancel_install(h.state));
  run_install(h.host, h.state, h.tasks, {}, gated.job(), run.responder());
  gated.started.get_future().wait();
  // A copy of the job's token; copies share their state, so the cancel below is visible through
  // it.
  host::CancelToken token = gated.token.get_future().get();
  EXPECT_FALSE(token.is_cancelled());
  // Through the dispatcher, as the page calls it; twice is true both times.
  EXPECT_EQ(h.answer("cancel_install").text, "true");
  EXPECT_EQ(h.answer("cancel_install").text, "true");
  EXPECT_TRUE(token.is_cancelled());
  gated.release.set_value();
  auto a = run.future.get();
  // A cancelled run still answers ok; the cancellation is told only inside the JSON.
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(json::parse(a.text)["cancelled"].get<bool>());
  EXPECT_EQ(h.answer("cancel_install").text, "false");
}

TEST(RunInstall, EachRunGetsAFreshToken) {
  testing::DispatchHarness h;
  std::vector<host::CancelToken> tokens;
  InstallJob job = [&](host::Host&, records::InstallRequest, host::CancelToken t) {
    tokens.push_back(t);
    return ok_result();
  };
  for (int i = 0; i < 2; ++i) {
    Answers a;
    run_install(h.host, h.state, h.tasks, {}, job, a.responder());
    EXPECT_TRUE(a.future.get().ok);
    // The answer can wake this thread while the worker is still inside set_value, so the round
    // waits before its Answers is destroyed.
    h.tasks.wait_idle();
  }
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_FALSE(tokens[0].same_as(tokens[1]));
}

TEST(RunInstall, StateIsClearedBeforeTheAnswerSoTheNextRunIsAccepted) {
  testing::DispatchHarness h;
  std::promise<void> checked;
  // Both start as true, so the test also fails if the answer never overwrites them.
  bool running_at_answer = true;
  bool token_at_answer = true;
  CommandAnswer next_answer;
  InstallJob job = [](host::Host&, records::InstallRequest, host::CancelToken) { return ok_result(); };
  run_install(h.host, h.state, h.tasks, {}, job, [&](CommandAnswer) {
    running_at_answer = h.state.operation_running();
    token_at_answer = h.state.cancel_token().has_value();
    // A new run from within the answer is accepted at once.
    run_install(h.host, h.state, h.tasks, {}, job, [&](CommandAnswer a) {
      next_answer = std::move(a);
      checked.set_value();
    });
  });
  checked.get_future().wait();
  h.tasks.wait_idle();
  EXPECT_FALSE(running_at_answer);
  EXPECT_FALSE(token_at_answer);
  EXPECT_TRUE(next_answer.ok) << next_answer.text;
}

// A run accepted in the instant the previous one clears its state keeps its own
// token: cancel_install must reach it. The next run is started from this thread
// while the ending one clears the state on its worker.
TEST(RunInstall, ARunAcceptedWhileThePreviousOneEndsKeepsItsToken) {
  testing::DispatchHarness h;
  int unreachable = 0;
  // The window between two runs is narrow, so the race is tried a hundred times and the lost
  // tokens are counted.
  for (int round = 0; round < 100; ++round) {
    Answers first;
    std::promise<void> returning;
    run_install(
        h.host, h.state, h.tasks, {},
        [&](host::Host&, records::InstallRequest, host::CancelToken) {
          returning.set_value();
          return ok_result();
        },
        first.responder());
    returning.get_future().wait();
    GatedJob gated;
    std::shared_ptr<Answers> second;
    while (!second) {
      // Each attempt needs its own promise, since a refusal uses it up. The gated job can be
      // offered again because a refused job never runs and its one-shot promises stay unset.
      auto attempt = std::make_shared<Answers>();
      run_install(h.host, h.state, h.tasks, {}, gated.job(),
                  [attempt](CommandAnswer a) { attempt->promise.set_value(std::move(a)); });
      // A refusal is answered at once; an accepted run answers only when released.
      if (attempt->future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) second = attempt;
    }
    gated.started.get_future().wait();
    if (!cancel_install(h.state)) ++unreachable;
    gated.release.set_value();
    EXPECT_TRUE(second->future.get().ok);
    first.future.get();
    h.tasks.wait_idle();
  }
  EXPECT_EQ(unreachable, 0);
}

// The order that lost tokens: run A drops the busy flag, run B is accepted and
// puts its token in the slot, then A clears the slot. A clears only its own.
TEST(InstallerStateTest, AnEndingRunClearsOnlyItsOwnToken) {
  InstallerState state;
  ASSERT_TRUE(state.try_begin_run());
  host::CancelToken a;
  state.set_cancel_token(a);
  host::CancelToken b;
  state.set_cancel_token(b);  // B, accepted in between
  // The slot holds b, so ending a drops the busy flag but leaves the token; only end_run(b) below
  // empties the slot.
  state.end_run(a);
  ASSERT_TRUE(state.cancel_token().has_value());
  EXPECT_TRUE(state.cancel_token()->same_as(b));
  EXPECT_FALSE(state.operation_running());
  state.end_run(b);
  EXPECT_FALSE(state.cancel_token().has_value());
  EXPECT_FALSE(cancel_install(state));
}

TEST(RunInstall, AJobThatThrowsStillClearsTheState) {
  testing::DispatchHarness h;
  Answers a;
  bool running_at_answer = true;
  run_install(
      h.host, h.state, h.tasks, {},
      [](host::Host&, records::InstallRequest, host::CancelToken) -> records::OperationResult {
        throw std::runtime_error("disk on fire");
      },
      [&](CommandAnswer answer) {
        // Read inside the responder, as the state must already be clear when the failure is
        // answered, not just some time later.
        running_at_answer = h.state.operation_running();
        a.promise.set_value(std::move(answer));
      });
  auto answer = a.future.get();
  h.tasks.wait_idle();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, msg::ended_abnormally("run_install", "disk on fire"));
  EXPECT_FALSE(running_at_answer);
  EXPECT_FALSE(cancel_install(h.state));
  Answers again;
  run_install(
      h.host, h.state, h.tasks, {},
      [](host::Host&, records::InstallRequest, host::CancelToken) { return ok_result(); }, again.responder());
  EXPECT_TRUE(again.future.get().ok);
}

TEST(RunInstall, OtherCommandsAreServedDuringARun) {
  testing::DispatchHarness h;
  GatedJob gated;
  Answers run;
  run_install(h.host, h.state, h.tasks, {}, gated.job(), run.responder());
  gated.started.get_future().wait();

  // inspect_system and an ordinary command answer while the job is held.
  std::promise<CommandAnswer> inspected;
  ASSERT_TRUE(dispatch_command(h.context, "inspect_system",
                               {{"request", {{"minecraftDir", "/"}, {"javaPath", ""}}}},
                               [&](CommandAnswer a) { inspected.set_value(std::move(a)); }));
  // If commands waited for the held job, this would hang, as the job is released only at the end.
  auto profile = inspected.get_future().get();
  EXPECT_TRUE(profile.ok) << profile.text;
  std::promise<CommandAnswer> options;
  ASSERT_TRUE(dispatch_command(h.context, "get_launch_options", json::object(),
                               [&](CommandAnswer a) { options.set_value(std::move(a)); }));
  EXPECT_TRUE(options.get_future().get().ok);
  EXPECT_TRUE(h.state.operation_running());

  gated.release.set_value();
  EXPECT_TRUE(run.future.get().ok);
}

}  // namespace
}  // namespace zr::app
