/*
 * Runs segmented downloads against a local file server and checks the helpers that plan them: how
 * many workers, which byte ranges, which segment file names. The fixture publishes a pseudo-random
 * body, and run() fetches it into a part file below a scratch folder. Segment files lie beside
 * that part file and outlive a failed run, so several tests depend on what an earlier run or the
 * test itself left there. Progress is read back from the events the fake host recorded.
 */
#include "installer/download/segmented_download.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "installer/run/run_context.h"
#include "tests/download/file_server.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using zr::testing::kMiB;

// The size sets the base count: with 8 processors, 64 MiB - 1 gives 2 workers, 64 MiB gives 4 and
// 192 MiB gives 6. Fewer processors lower it, as 600 MiB on 5 gives 5, but not below 2, even on 1
// processor. A count of 0 processors yields 4.
TEST(SegmentWorkerCount, FollowsProcessorsAndSize) {
  struct Case {
    std::uint64_t total;
    unsigned processors;
    unsigned workers;
  } cases[] = {
      {10 * kMiB, 8, 2},  {64 * kMiB - 1, 8, 2}, {64 * kMiB, 8, 4},  {192 * kMiB, 8, 6}, {512 * kMiB, 16, 8},
      {600 * kMiB, 2, 2}, {600 * kMiB, 1, 2},    {600 * kMiB, 0, 4}, {600 * kMiB, 5, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(segment_worker_count(c.total, c.processors), c.workers) << c.total;
}

// Ends are inclusive. 4194305 bytes over 2 workers round up to 2097153 per segment, so the first
// ends at 2097152 and the last is one byte shorter. With 2 bytes over 4 workers the size is 1,
// which leaves segments 2 and 3 without a byte and marked empty.
TEST(SegmentBoundsTest, SplitsByCeilingDivision) {
  EXPECT_EQ(segment_bounds(10 * kMiB, 2),
            (std::vector<SegmentBounds>{{0, 5242879, false}, {5242880, 10485759, false}}));
  EXPECT_EQ(segment_bounds(4194305, 2),
            (std::vector<SegmentBounds>{{0, 2097152, false}, {2097153, 4194304, false}}));
  auto tiny = segment_bounds(2, 4);  // only possible far below the real minimum
  EXPECT_FALSE(tiny[1].empty);
  EXPECT_TRUE(tiny[2].empty);
  EXPECT_TRUE(tiny[3].empty);
}

TEST(SegmentPathsTest, SitBesideThePartFile) {
  EXPECT_EQ(segment_paths("/c/archive.part", 2),
            (std::vector<fs::path>{"/c/archive.part.seg0", "/c/archive.part.seg1"}));
#ifdef _WIN32
  // Windows names are UTF-16: a non-ASCII part name keeps its letters in the segment names.
  EXPECT_EQ(segment_paths(fs::path(L"C:\\c\\Gr\u00fc\u00dfe \u4e16.part"), 1),
            (std::vector<fs::path>{fs::path(L"C:\\c\\Gr\u00fc\u00dfe \u4e16.part.seg0")}));
#else
  // The byte 0xff can't occur in UTF-8, so the part name is replaced by a fixed one, while the
  // folder stays.
  EXPECT_EQ(segment_paths("/c/bad\xff", 1), (std::vector<fs::path>{"/c/modpack.zip.part.seg0"}));
#endif
}

class SegmentedTest : public ::testing::Test {
 protected:
  SegmentedTest() {
    // The fixed seed gives the same bytes on each run. The length of 5243003 is odd, so two
    // segments differ in size: 2621502 bytes, then 2621501.
    std::mt19937 gen(5);
    body_.resize(5 * kMiB + 123);
    for (auto& c : body_) c = static_cast<char>(gen());
    server_.put("/f", body_);
    records::InstallerSettings s;
    s.minecraft_dir = (scratch_ / "game").string();
    fs::create_directories(scratch_ / "game");
    ctx_ = std::make_unique<run::RunContext>(host_, records::InstallAction::install, s, token_);
    part_ = scratch_ / "cache" / "archive.part";
    segments_ = segment_paths(part_, segment_worker_count(body_.size(), logical_processor_count()));
  }

  Status run() {
    HttpClientOptions o;
    o.request_timeout = std::chrono::seconds(5);
    Validators source{"\"v1\"", std::nullopt, false, body_.size()};
    return segmented_download(*ctx_, HttpClient::create(o).value(), server_.url("/f"), part_, body_.size(),
                              source);
  }

  std::vector<int> percents() const {
    std::vector<int> out;
    for (const auto& e : host_.events()) {
      auto j = nlohmann::json::parse(e.payload);
      if (j["statusMessage"] == "Downloading archive...") out.push_back(j["stepProgress"].get<int>());
    }
    return out;
  }

  // Members are destroyed in reverse order, so ctx_ goes before the host_ and token_ it was built
  // from, and scratch_ goes last.
  testing::ScratchDir scratch_;
  testing::FakeHost host_;
  host::CancelToken token_;
  testing::FileServer server_;
  std::string body_;
  std::unique_ptr<run::RunContext> ctx_;
  fs::path part_;
  std::vector<fs::path> segments_;
};

TEST_F(SegmentedTest, MergesSegmentsInOrderAndRemovesThem) {
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(testing::read_file(part_), body_);
  for (const auto& s : segments_) EXPECT_FALSE(fs::exists(s));
  auto p = percents();
  ASSERT_FALSE(p.empty());
  // Strictly rising values rule out both a repeated percentage and a step back while segments
  // progress in parallel.
  for (size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]);  // at most one event per percent
  EXPECT_LE(p.back(), 99);
}

TEST_F(SegmentedTest, ReusesCompleteSegmentsAndRefetchesOverlongOnes) {
  ASSERT_EQ(segments_.size(), 2u);
  auto bounds = segment_bounds(body_.size(), 2);
  fs::create_directories(part_.parent_path());
  // Segment 0 starts at byte 0, so end_inclusive + 1 is its exact length.
  testing::write_file(segments_[0], body_.substr(0, bounds[0].end_inclusive + 1));  // complete
  // The exact length is end - start + 1; the 2 makes the file one byte too long.
  testing::write_file(segments_[1],
                      std::string(bounds[1].end_inclusive - bounds[1].start + 2, 'x'));  // too long
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(testing::read_file(part_), body_);
  // The single range shows that segment 0 was taken from disk and segment 1 was fetched again from
  // its first byte, not resumed.
  EXPECT_EQ(server_.get_ranges(),
            (std::vector<std::string>{fmt::format("bytes={}-{}", bounds[1].start, bounds[1].end_inclusive)}));
}

// The runs share one folder, so each starts with whatever segments the one before it left.
// Cancelling comes last because the token stays set from then on.
TEST_F(SegmentedTest, FailuresKeepTheSegments) {
  server_.faults({.range_200 = true});
  auto refused = run();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Range requests unsupported (HTTP 200 OK).");
  EXPECT_FALSE(fs::exists(part_));

  server_.faults({.range_wrong_start = true});
  auto wrong = run();
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("does not start at byte"), std::string::npos) << wrong.error();

  server_.faults({.range_short = true});
  auto short_segment = run();
  ASSERT_FALSE(short_segment.ok());
  EXPECT_NE(short_segment.error().find("Segment ended early"), std::string::npos) << short_segment.error();
  EXPECT_FALSE(fs::exists(part_));
  EXPECT_FALSE(fs::exists(part_.string() + ".merging"));
  bool kept = false;
  // The size is asked only for an existing file, since file_size throws on a missing one. One
  // non-empty segment is enough.
  for (const auto& s : segments_) kept |= fs::exists(s) && fs::file_size(s) > 0;
  EXPECT_TRUE(kept);

  token_.cancel();
  // With the faults cleared, the token alone can make this run fail.
  server_.faults({});
  EXPECT_EQ(run().error(), "Cancelled by user");
}

}  // namespace
}  // namespace zr::download
