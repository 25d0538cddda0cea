#pragma once
// Shared pieces of the engine tests: a fixed clock, a run context on a scratch
// game folder, and the recorded events parsed back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "installer/run/run_context.h"
#include "installer/run/step_services.h"
#include "platform/clock.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::run::testing {

// 2025-03-07 14:05:09 UTC, zone offset 0.
inline platform::WallTime fixed_start() { return platform::wall_time_from_utc(2025, 3, 7, 14, 5, 9); }

class RunTest : public ::testing::Test {
 protected:
  RunTest() : clock_(fixed_start(), 0), clock_override_(clock_) {}

  std::filesystem::path game() const { return scratch_ / "game"; }

  // A context for `action` on game(); the run log goes to the usual folder.
  // `adjust` changes the other inputs before the run gets them.
  std::unique_ptr<RunContext> make_context(records::InstallAction action = records::InstallAction::install,
                                           const std::function<void(RunInputs&)>& adjust = {}) {
    RunInputs inputs{.action = action, .host = &host_, .cancel_token = token_};
    inputs.settings.minecraft_dir = game().string();
    inputs.log_path = game() / "ziduravadurer_logs" / "test.log";
    if (adjust) adjust(inputs);
    std::filesystem::create_directories(game());
    auto ctx = std::make_unique<RunContext>(std::move(inputs));
    ctx->resume = initial_resume_record("20250307_140509");
    return ctx;
  }

  // Later calls of events() see only what comes after this point.
  void reset_events() { seen_ = host_.events().size(); }

  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    const auto all = host_.events();
    for (std::size_t i = seen_; i < all.size(); ++i) {
      const auto& e = all[i];
      EXPECT_EQ(e.name, "installer://progress");
      out.push_back(nlohmann::json::parse(e.payload));
    }
    return out;
  }

  // The events of one kind, as "<stepIndex>:<statusMessage>".
  std::vector<std::string> texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e["kind"] == kind)
        out.push_back(std::to_string(e["stepIndex"].get<int>()) + ":" +
                      e["statusMessage"].get<std::string>());
    }
    return out;
  }

  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e["kind"] == "log") out.push_back(e["statusMessage"].get<std::string>());
    }
    return out;
  }

  platform::FixedClock clock_;
  platform::ScopedClockOverride clock_override_;
  zr::testing::ScratchDir scratch_;
  zr::testing::FakeHost host_;
  host::CancelToken token_;
  std::size_t seen_ = 0;
};

}  // namespace zr::run::testing
