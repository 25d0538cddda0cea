/*
 * Tests the timing history that predicts how long a phase will take. Samples are grouped under a
 * key made of the phase and a size bucket; recording updates the average for that key, and
 * estimating looks the same key up. The history is kept as a JSON file with a fixed text form. A
 * file that can't be parsed loads as an empty history, so damage costs the estimates but does not
 * stop later saves.
 */
#include "installer/run/performance_profile.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace zr::run {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

using zr::testing::kMiB;

// The phase is trimmed and lower-cased, and the bucket is the base-2 logarithm of the size in MiB,
// rounded down. Sizes under 1 MiB share bucket 0. For example, 3 MiB lies between 2 and 4 and
// gives 1, 1024 MiB gives 10, and the largest 64-bit count lies just under 2^44 MiB and gives 43.
TEST(PerformanceKey, Buckets) {
  struct Row {
    std::string_view phase;
    std::uint64_t bytes;
    std::string_view key;
  };
  const Row rows[] = {
      {"Downloading ", kMiB - 1, "downloading:0"},  {"downloading", 0, "downloading:0"},
      {"downloading", kMiB, "downloading:0"},       {"downloading", 2 * kMiB - 1, "downloading:0"},
      {"downloading", 2 * kMiB, "downloading:1"},   {"downloading", 3 * kMiB, "downloading:1"},
      {"backing-up", 1024 * kMiB, "backing-up:10"}, {"backing-up", 2048 * kMiB - 1, "backing-up:10"},
      {"copying", UINT64_MAX, "copying:43"},
  };
  for (const auto& row : rows) EXPECT_EQ(performance_key(row.phase, row.bytes), row.key) << row.bytes;
}

TEST(PerformanceHistory, EstimateRoundsAndNeedsAKey) {
  PerformanceProfile history;
  history.phases["copying:0"] = {1, 0.4};
  history.phases["copying:1"] = {1, 2.5};
  // 0.4 seconds is shown as 1 and not 0, and 2.5 becomes 3.
  EXPECT_EQ(estimate_phase_seconds(history, "copying", 10), 1u);
  EXPECT_EQ(estimate_phase_seconds(history, "copying", 2 * kMiB), 3u);
  // 8 MiB falls in bucket 3, which has no entry yet. There is no estimate then; the neighbouring
  // buckets are not consulted.
  EXPECT_EQ(estimate_phase_seconds(history, "copying", 8 * kMiB), std::nullopt);
  // 1e30 doesn't fit in 64 bits, so the estimate stops at the largest value where a plain
  // conversion would be undefined.
  history.phases["copying:3"] = {1, 1e30};
  EXPECT_EQ(estimate_phase_seconds(history, "copying", 8 * kMiB), UINT64_MAX);
}

TEST(PerformanceHistory, RecordAveragesAndIgnoresZero) {
  PerformanceProfile history;
  // A phase that took no time adds no entry, so it can't pull the average towards zero.
  record_phase_sample(history, "copying", 100, seconds(0));
  EXPECT_TRUE(history.phases.empty());
  record_phase_sample(history, "copying", 100, seconds(10));
  // The capital letter makes no difference to the key, so this joins the first sample. The new
  // value weighs one quarter: 0.75 * 10 + 0.25 * 20 = 12.5.
  record_phase_sample(history, "Copying", 200, seconds(20));
  ASSERT_EQ(history.phases.size(), 1u);
  EXPECT_EQ(history.phases["copying:0"].samples, 2u);
  EXPECT_DOUBLE_EQ(history.phases["copying:0"].ewma_seconds, 12.5);
  // The sample count stays at its maximum; wrapping to 0 would make a long history look new.
  history.phases["copying:0"].samples = UINT32_MAX;
  record_phase_sample(history, "copying", 1, milliseconds(1));
  EXPECT_EQ(history.phases["copying:0"].samples, UINT32_MAX);
}

TEST(PerformanceFile, ExactTextAndRoundTrip) {
  PerformanceProfile history;
  history.phases["downloading:8"] = {5, 61.2};
  history.phases["backing-up:3"] = {2, 14.75};
  history.phases["copying:0"] = {1, 3.0};
  // Keys come out sorted rather than in insertion order, whole numbers keep their `.0`, and no
  // newline ends the text.
  const std::string expected =
      "{\n"
      "  \"phases\": {\n"
      "    \"backing-up:3\": {\n"
      "      \"samples\": 2,\n"
      "      \"ewmaSeconds\": 14.75\n"
      "    },\n"
      "    \"copying:0\": {\n"
      "      \"samples\": 1,\n"
      "      \"ewmaSeconds\": 3.0\n"
      "    },\n"
      "    \"downloading:8\": {\n"
      "      \"samples\": 5,\n"
      "      \"ewmaSeconds\": 61.2\n"
      "    }\n"
      "  }\n"
      "}";
  EXPECT_EQ(performance_profile_text(history), expected);
  EXPECT_EQ(performance_profile_text({}), "{\n  \"phases\": {}\n}");

  // The `data` folder does not exist beforehand, so saving has to create it. The new text goes
  // through a `.tmp` neighbour that must be gone once the save succeeds.
  ScratchDir dir;
  const auto path = dir / "data/installer-performance.json";
  ASSERT_TRUE(save_performance_profile(history, path).ok());
  EXPECT_EQ(read_file(path), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "data/installer-performance.json.tmp"));
  auto back = load_performance_profile(path);
  ASSERT_EQ(back.phases.size(), 3u);
  EXPECT_EQ(back.phases["downloading:8"].samples, 5u);
  // Compared exactly, not nearly: the written digits must read back as the same double.
  EXPECT_EQ(back.phases["downloading:8"].ewma_seconds, 61.2);
}

TEST(PerformanceFile, LoaderRefusals) {
  // Parsing is all or nothing, so one bad entry discards the whole history. Both fields of an
  // entry are required, and `samples` must fit in 32 bits: 4294967296 is one too many. A repeated
  // key is refused at each level, whether it is a field, a phase key or `phases` itself.
  const char* refused[] = {
      "",
      "not json",
      "[]",
      "{}",
      "{\"phases\": []}",
      "{\"phases\": 3}",
      "{\"phases\": {\"a:0\": {\"samples\": 1}}}",
      "{\"phases\": {\"a:0\": {\"ewmaSeconds\": 1.0}}}",
      "{\"phases\": {\"a:0\": {\"samples\": -1, \"ewmaSeconds\": 1.0}}}",
      "{\"phases\": {\"a:0\": {\"samples\": 1.5, \"ewmaSeconds\": 1.0}}}",
      "{\"phases\": {\"a:0\": {\"samples\": 4294967296, \"ewmaSeconds\": 1.0}}}",
      "{\"phases\": {\"a:0\": {\"samples\": 1, \"ewmaSeconds\": \"1\"}}}",
      "{\"phases\": {\"a:0\": {\"samples\": 1, \"samples\": 2, \"ewmaSeconds\": 1.0}}}",
      "{\"phases\": {\"a:0\": [1, 1.0], \"a:0\": [2, 2.0]}}",
      "{\"phases\": {}, \"phases\": {}}",
      "{\"phases\": {\"a:0\": [1, 1.0, 3]}}",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_performance_profile(text).has_value()) << text;
}

TEST(PerformanceFile, LoaderAccepts) {
  // Unknown members are ignored at both levels, and the average may be written as an integer.
  auto extra = parse_performance_profile(
      "{\"other\": [1,{}], \"phases\": {\"a:0\": {\"x\": null, \"samples\": 1, \"ewmaSeconds\": 2}}}");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(extra->phases["a:0"].ewma_seconds, 2.0);
  // The array form works for the profile and for its entries: the outer array holds the phases,
  // the inner one the samples and then the average.
  auto arrays = parse_performance_profile("[{\"a:0\": [3, 1.5]}]");
  ASSERT_TRUE(arrays.has_value());
  EXPECT_EQ(arrays->phases["a:0"].samples, 3u);
  // Equal keys in different objects are not duplicates.
  EXPECT_TRUE(parse_performance_profile(
                  "{\"phases\": {\"a:0\": {\"samples\": 1, \"ewmaSeconds\": 1}, \"b:0\": {\"samples\": 1, "
                  "\"ewmaSeconds\": 1}}}")
                  .has_value());
}

TEST(PerformanceFile, DamagedFileLoadsEmptyAndIsReplaced) {
  ScratchDir dir;
  const auto path = dir / "installer-performance.json";
  // `[]` is valid JSON but lacks the phases, so the file loads as empty, just like the missing one
  // at the end.
  write_file(path, "[]");
  auto history = load_performance_profile(path);
  EXPECT_TRUE(history.phases.empty());
  record_phase_sample(history, "copying", 10, seconds(1));
  ASSERT_TRUE(save_performance_profile(history, path).ok());
  EXPECT_EQ(load_performance_profile(path).phases.size(), 1u);
  EXPECT_TRUE(load_performance_profile(dir / "missing.json").phases.empty());
}

TEST(PerformanceFile, SaveFailures) {
  // A bare file name has no folder part, and this is reported before anything is written.
  EXPECT_EQ(save_performance_profile({}, "installer-performance.json").error(),
            "performance profile path has no parent");
  ScratchDir dir;
  // A regular file stands where the parent folder is needed, so the folder can't be created.
  write_file(dir / "blocker", "x");
  EXPECT_FALSE(save_performance_profile({}, dir / "blocker/installer-performance.json").ok());
  // A folder where the file goes: the rename fails and the folder stays.
  std::filesystem::create_directories(dir / "data/installer-performance.json/inner");
  EXPECT_FALSE(save_performance_profile({}, dir / "data/installer-performance.json").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data/installer-performance.json"));
}

}  // namespace
}  // namespace zr::run
