#pragma once
// A dispatcher wired to a recording host, with answers collected per call.
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/installer_state.h"
#include "app/task_runner.h"
#include "installer/records/launcher_records.h"
#include "tests/support/fake_host.h"

namespace zr::app::testing {

struct DispatchHarness {
  zr::testing::FakeHost host;
  InstallerState state;
  records::LaunchRuntimeState launch;
  TaskRunner tasks;
  CommandContext context{host, state, launch, tasks};

  struct Call {
    bool handled = false;
    std::vector<CommandAnswer> answers;  // every answer the responder got
  };

  // Dispatches and, for a handled command, waits for its first answer.
  Call call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    struct Shared {
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<CommandAnswer> answers;
    };
    auto shared = std::make_shared<Shared>();
    Call c;
    c.handled = dispatch_command(context, name, args, [shared](CommandAnswer a) {
      std::lock_guard lock(shared->mutex);
      shared->answers.push_back(std::move(a));
      shared->changed.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    if (c.handled) shared->changed.wait(lock, [&] { return !shared->answers.empty(); });
    c.answers = shared->answers;
    return c;
  }

  // The single answer of a handled command (fails the test otherwise).
  CommandAnswer answer(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    Call c = call(name, args);
    EXPECT_TRUE(c.handled) << name;
    EXPECT_EQ(c.answers.size(), 1u) << name;
    return c.answers.empty() ? CommandAnswer{false, "<no answer>"} : c.answers.front();
  }
};

}  // namespace zr::app::testing
