/*
 * Feeds timed byte counts to a speed tracker and checks the rate, the remaining time and the
 * confidence it answers with. Times are plain milliseconds handed in by the tests, so nothing here
 * waits or reads a clock. The scenario table judges just the estimate after the last report, while
 * the simulated links judge every report from the first second on. Each scenario and link starts
 * with a new tracker, because the samples gathered by earlier calls shape the later answers. The
 * last test ties the confidence words to the table shared with the interface.
 */
#include "installer/run/speed_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zr::run {
namespace {

using std::chrono::milliseconds;

// One report to the tracker. `done` is the running byte count, not the bytes since the previous
// report, and both fields may go backwards from one report to the next.
struct Report {
  int at_ms;
  std::uint64_t done;
};

// The expected fields describe the estimate after the last report. `name` becomes part of the
// test's name, so it must be unique and hold just letters, digits and underscores.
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
  // Reports go in strictly in the order of the table, and each answer overwrites the one before.
  for (const auto& r : c.reports)
    last = update_speed_tracker(tracker, milliseconds(r.at_ms), r.done, c.total);
  // These are optionals: an expected nullopt matches no rate at all, not a rate of 0.
  EXPECT_EQ(last.bytes_per_second, c.rate);
  EXPECT_EQ(last.eta_seconds, c.eta);
  EXPECT_EQ(last.confidence, c.confidence);
}

// In "one_interval" 1,000,000 bytes took 1 s, so the 9,000,000 left need 9 s. In
// "only_the_last_three_seconds_count" the reports from 3000 to 6000 ms moved 3,000,000 bytes,
// which gives 1,000,000 a second and 45 s for the rest; counting the jump in the first second
// would give about 9 million a second. In "over_total" 5000 is cut to the total of 1000, so
// nothing is left to estimate.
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
        TrackerCase{"clock_went_back_restarts_window",
                    10'000'000,
                    {{0, 0}, {2000, 1'000'000}, {1500, 2'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"same_instant_replaces_the_report",
                    10'000'000,
                    {{0, 0}, {1000, 500'000}, {1000, 1'000'000}},
                    1'000'000,
                    9,
                    EtaConfidence::low},
        TrackerCase{"over_total_is_capped_and_gives_nothing",
                    1000,
                    {{0, 0}, {1000, 5000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"nothing_moved_within_the_window",
                    10'000'000,
                    {{0, 0}, {1000, 1'000'000}, {4000, 1'000'000}, {5000, 1'000'000}},
                    std::nullopt,
                    std::nullopt,
                    EtaConfidence::warming},
        TrackerCase{"only_the_last_three_seconds_count",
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
                    EtaConfidence::medium}),
    [](const ::testing::TestParamInfo<TrackerCase>& p) { return std::string(p.param.name); });

// A transfer of kRate bytes a second as its reporter sees it: `count(ms)` is
// the byte count at that instant, looked at every `every_ms` and reported only
// when it moved (no data, no report).
struct Link {
  const char* name;
  int every_ms;
  std::function<std::uint64_t(int)> count;
  EtaConfidence settled;  // the least confidence from the third second on
};

constexpr std::uint64_t kRate = 2'000'000;
constexpr std::uint64_t kTotal = 20'000'000;  // ten seconds at kRate

std::uint64_t steady(int ms) { return kRate * static_cast<std::uint64_t>(ms) / 1000; }

// The bytes of `period_ms` at once, in four chunks over 3 ms.
std::function<std::uint64_t(int)> bursts(int period_ms) {
  // With a period of 250 ms a burst is 500,000 bytes: the count is 125,000 at 0 ms, 500,000 at 3
  // ms, stays there until 249 ms and is 625,000 at 250 ms.
  return [period_ms](int ms) {
    const auto burst = kRate * static_cast<std::uint64_t>(period_ms) / 1000;
    const auto chunks = static_cast<std::uint64_t>(std::min(ms % period_ms + 1, 4));
    return std::min(kTotal, burst * static_cast<std::uint64_t>(ms / period_ms) + burst * chunks / 4);
  };
}

TEST(SpeedTracker, RateAndTimeWithinAFifthFromTheSecondSecond) {
  const std::vector<Link> links = {
      {"steady_per_percent", 100, steady, EtaConfidence::high},  // as the download's events come
      {"steady_per_chunk", 8, steady, EtaConfidence::high},
      {"bursts_every_100_ms", 1, bursts(100), EtaConfidence::high},
      {"bursts_every_250_ms", 1, bursts(250), EtaConfidence::medium},
      {"bursts_every_500_ms", 1, bursts(500), EtaConfidence::medium},
  };
  for (const auto& link : links) {
    // Finds the millisecond at which the transfer is complete, 10,000 for `steady` and 9,753 for
    // bursts every 250 ms. A count that never reaches kTotal would loop forever.
    int end_ms = 0;
    while (link.count(end_ms) < kTotal) ++end_ms;
    SpeedTracker tracker;
    std::uint64_t last = 0;
    double worst_rate = 0;
    double worst_eta = 0;
    for (int ms = 0; ms < end_ms; ms += link.every_ms) {
      const auto done = link.count(ms);
      // The report at 0 ms goes out even if its count is 0, as the window needs a starting point.
      if (ms > 0 && done == last) continue;
      last = done;
      // The added hour makes the times start far from zero, so only differences between them can
      // give the right rate.
      const auto e = update_speed_tracker(tracker, milliseconds(ms) + std::chrono::hours(1), done, kTotal);
      // No estimate is due in the first second, as in the case "under_one_second".
      if (ms < 1000) continue;
      ASSERT_TRUE(e.bytes_per_second && e.eta_seconds) << link.name << " at " << ms;
      worst_rate = std::max(worst_rate, std::abs(static_cast<double>(*e.bytes_per_second) / kRate - 1));
      // Whole seconds rounded up: eta says the rest takes more than eta - 1 and at most eta seconds.
      const double remaining = (end_ms - ms) / 1000.0;
      const double eta = static_cast<double>(*e.eta_seconds);
      // With 4.3 s remaining an eta of 5 is exact and counts as 0, while an eta of 6 is 0.7 s too
      // long, an error of 0.16. `remaining` stays above 0 because the loop ends before end_ms.
      worst_eta = std::max(worst_eta, std::max({0.0, eta - 1 - remaining, remaining - eta}) / remaining);
      // The comparison needs the confidence values to be declared from least to most.
      if (ms >= 3000) {
        EXPECT_GE(e.confidence, link.settled) << link.name << " at " << ms;
      }
    }
    EXPECT_LE(worst_rate, 0.2) << link.name;
    EXPECT_LE(worst_eta, 0.2) << link.name;
  }
}

TEST(SpeedTracker, UnevenRatesAreLowConfidence) {
  SpeedTracker tracker;
  SpeedEstimate e;
  // Fast and stalled half seconds by turns.
  for (int ms = 0; ms <= 4000; ms += 50) {
    const int half = ms / 500;
    // Even halves add 2000 bytes a millisecond and odd halves nothing. At 700 ms the count stands
    // at 1,000,000; at 1200 ms it is 1,000,000 + 200 * 2000 = 1,400,000. The average is 1,000,000
    // a second.
    const std::uint64_t done = 1'000'000ull * static_cast<std::uint64_t>((half + 1) / 2) +
                               (half % 2 == 0 ? 2000ull * static_cast<std::uint64_t>(ms % 500) : 0);
    e = update_speed_tracker(tracker, milliseconds(ms), done, 100'000'000);
  }
  // The average is right all the same; only the spread between the halves lowers the confidence.
  EXPECT_EQ(e.confidence, EtaConfidence::low);
  ASSERT_TRUE(e.bytes_per_second);
  EXPECT_NEAR(static_cast<double>(*e.bytes_per_second), 1'000'000, 200'000);
}

TEST(SpeedTracker, ManyReportsKeepFewSamples) {
  SpeedTracker tracker;
  for (int ms = 0; ms < 10'000; ++ms) add_speed_sample(tracker, milliseconds(ms), 1000ull * ms, 100'000'000);
  // Ten thousand reports must be thinned to about one sample per tick of the window, without
  // shifting the rate checked next.
  EXPECT_LE(tracker.samples.size(), static_cast<std::size_t>(kSpeedWindow / kSpeedTick) + 2);
  EXPECT_EQ(speed_estimate(tracker, 100'000'000).bytes_per_second, 1'000'000u);
}

TEST(SpeedTracker, RestartedCountStartsAfresh) {
  SpeedTracker tracker;
  update_speed_tracker(tracker, milliseconds(0), 0, 1000);
  update_speed_tracker(tracker, milliseconds(1000), 500, 1000);
  EXPECT_EQ(update_speed_tracker(tracker, milliseconds(2000), 100, 1000).confidence, EtaConfidence::warming);
  // The drop from 500 to 100 throws the earlier samples away and keeps the new report as the first
  // of a new window.
  EXPECT_EQ(tracker.samples.size(), 1u);
  auto next = update_speed_tracker(tracker, milliseconds(3000), 200, 1000);
  // 100 bytes in one second since the restart, and 800 left, give 8 seconds.
  EXPECT_EQ(next.bytes_per_second, 100u);
  EXPECT_EQ(next.eta_seconds, 8u);
}

// The words events carry are interface: the shared table holds them for the
// interface's tests too.
TEST(BackendTexts, EtaConfidenceWords) {
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  std::vector<std::string> words;
  for (auto confidence :
       {EtaConfidence::warming, EtaConfidence::low, EtaConfidence::medium, EtaConfidence::high})
    words.emplace_back(eta_confidence_word(confidence));
  // The order counts too: the table must list the words from warming to high.
  EXPECT_EQ(table["etaConfidence"].get<std::vector<std::string>>(), words);
}

}  // namespace
}  // namespace zr::run
