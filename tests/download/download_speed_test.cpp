// The rate and time the download step's events carry, against sources on
// loopback whose pace is known: one that trickles steadily and one that sends
// a quarter second's bytes at once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "installer/download/download_step.h"
#include "installer/run/run_context.h"
#include "tests/download/paced_source.h"
#include "tests/support/test_support.h"
#include "tests/zip/fixture_writer.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stored zip of `size` random bytes.
std::string archive(std::size_t size) {
  std::mt19937 gen(7);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  return testing::write_fixture_zip({{.name = "data.bin", .data = data, .method = 0}});
}

struct PaceCase {
  const char* name;
  testing::Pace pace;
};

class DownloadSpeed : public ::testing::TestWithParam<PaceCase> {};

// A trial measures the estimate only when the download kept up with the
// source. On a loaded machine the client can fall behind the pace, and its
// events then rightly report a slower transfer than the one the source offered:
// such a trial is run again, and a machine that never keeps up skips the case.
constexpr int kTrials = 3;
constexpr double kKeptUpSeconds = 0.3;

TEST_P(DownloadSpeed, RateAndTimeWithinAFifthFromTheSecondSecond) {
  const auto pace = GetParam().pace;
  const auto body = archive(static_cast<std::size_t>(pace.bytes_per_second * 5));  // five seconds at the pace
  std::vector<double> lags;
  for (int trial = 0; trial < kTrials; ++trial) {
    testing::PacedSource source(body, pace);
    testing::ScratchDir scratch;
    testing::TimedHost host;
    host::CancelToken token;
    records::InstallerSettings settings;
    settings.minecraft_dir = (scratch.path() / "game").string();
    settings.modpack_url = source.url();
    settings.download_timeout = 30;
    settings.connect_timeout = 5;
    fs::create_directories(scratch.path() / "game");
    run::RunContext ctx({.settings = settings,
                         .host = &host,
                         .cancel_token = token,
                         .log_path = scratch.path() / "game" / "ziduravadurer_logs" / "test.log"});

    auto result = download_archive_step(ctx);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const auto finished = source.wait_finished();
    ASSERT_TRUE(finished);
    const auto timed = host.timed();
    lags.push_back(testing::worst_lag(timed, source));
    if (lags.back() > kKeptUpSeconds) continue;

    const auto errors = testing::speed_errors(timed, source.rate(), *finished);
    ASSERT_GT(errors.events, 10u);
    EXPECT_EQ(errors.estimated, errors.events);
    EXPECT_LE(errors.rate, 0.2) << "the download kept within " << lags.back() << " s of the source";
    EXPECT_LE(errors.eta, 0.2) << "the download kept within " << lags.back() << " s of the source";
    return;
  }
  std::string seen;
  for (const double lag : lags) seen += " " + std::to_string(lag);
  GTEST_SKIP() << "the download fell more than " << kKeptUpSeconds << " s behind the source in each of "
               << kTrials << " trials (worst lags, s:" << seen << "): this machine did not keep the pace";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DownloadSpeed,
    ::testing::Values(PaceCase{"steady", {.bytes_per_second = 1024 * 1024}},
                      PaceCase{"bursts", {.bytes_per_second = 1024 * 1024, .burst_every = 250ms}}),
    [](const ::testing::TestParamInfo<PaceCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zr::download
