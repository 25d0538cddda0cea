#include "installer/run/speed_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace zr::run {
namespace {

using std::chrono::milliseconds;

struct Report {
  int at_ms;
  std::uint64_t done;
};

struct TrackerCase {
  const char* name;
  std::uint64_t total;
  std::vector<Report> reports;
  std::optional<std::uint64_t> rate;
  std::optional<std::uint64_t> eta;
  EtaConfidence confidence;
};

class TrackerScenario : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(TrackerScenario, LastReportGivesExpectedEstimate) {
  const auto& c = GetParam();
  SpeedTracker tracker;
  SpeedEstimate last;
  for (const auto& r : c.reports)
    last = update_speed_tracker(tracker, milliseconds(r.at_ms), r.done, c.total);
  EXPECT_EQ(last.bytes_per_second, c.rate);
  EXPECT_EQ(last.eta_seconds, c.eta);
  EXPECT_EQ(last.confidence, c.confidence);
  EXPECT_LE(tracker.samples.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, TrackerScenario,
    ::testing::Values(
        TrackerCase{
            "one_interval", 10'000'000, {{0, 0}, {1000, 1'000'000}}, 1'000'000, 9, EtaConfidence::low},
        TrackerCase{"under_one_second",
                    10'000'000,
                    {{0, 0}, {500, 1'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"five_steady_reports",
                    10'000'000,
                    {{0, 0}, {1000, 1'000'000}, {2000, 2'000'000}, {3000, 3'000'000}, {4000, 4'000'000}},
                    1'000'000,
                    6,
                    EtaConfidence::high},
        TrackerCase{"three_steady_reports",
                    10'000'000,
                    {{0, 0}, {1000, 1'000'000}, {2000, 2'000'000}},
                    1'000'000,
                    8,
                    EtaConfidence::medium},
        TrackerCase{"count_went_down_restarts_window",
                    10'000'000,
                    {{0, 0}, {1000, 4'000'000}, {2000, 1'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"clock_did_not_move_restarts_window",
                    10'000'000,
                    {{0, 0}, {1000, 1'000'000}, {1000, 2'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"over_total_is_capped_and_gives_nothing",
                    1000,
                    {{0, 0}, {1000, 5000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"stall_gives_nothing",
                    10'000'000,
                    {{0, 0}, {1000, 1'000'000}, {2000, 1'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"uneven_rates_are_low",
                    100'000'000,
                    {{0, 0}, {1000, 1'000'000}, {2000, 9'000'000}},
                    // r = 0.45 * 1e6 + 0.55 * 8e6
                    4'850'000,
                    19,
                    EtaConfidence::low},
        TrackerCase{"window_keeps_six_samples",
                    100'000'000,
                    {{0, 0},
                     {1000, 50'000'000},
                     {2000, 51'000'000},
                     {3000, 52'000'000},
                     {4000, 53'000'000},
                     {5000, 54'000'000},
                     {6000, 55'000'000}},
                    1'000'000,
                    45,
                    EtaConfidence::high}),
    [](const ::testing::TestParamInfo<TrackerCase>& p) { return std::string(p.param.name); });

TEST(SpeedTracker, RestartedCountNeedsTwoNewSamples) {
  SpeedTracker tracker;
  update_speed_tracker(tracker, milliseconds(0), 0, 1000);
  update_speed_tracker(tracker, milliseconds(1000), 500, 1000);
  EXPECT_EQ(update_speed_tracker(tracker, milliseconds(2000), 100, 1000).confidence, EtaConfidence::warming);
  EXPECT_EQ(tracker.samples.size(), 1u);
  auto next = update_speed_tracker(tracker, milliseconds(3000), 200, 1000);
  EXPECT_EQ(next.bytes_per_second, 100u);
  EXPECT_EQ(next.eta_seconds, 8u);
}

TEST(SpeedTracker, ConfidenceWords) {
  EXPECT_EQ(eta_confidence_word(EtaConfidence::warming), "warming");
  EXPECT_EQ(eta_confidence_word(EtaConfidence::high), "high");
  EXPECT_EQ(eta_confidence_text(EtaConfidence::medium), "Medium");
}

}  // namespace
}  // namespace zr::run
