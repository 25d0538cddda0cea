// Runs of the download step against a source whose release changes between runs
// and during a download, with faults injected: every run ends with exactly the
// bytes of one release, or with a failure.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "installer/download/download_step.h"
#include "installer/download/segmented_download.h"
#include "installer/download/transfer_cache.h"
#include "installer/download/transfer_key.h"
#include "installer/run/run_context.h"
#include "tests/download/release_server.h"
#include "tests/download/test_zip.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"
#ifdef _WIN32
#include "base/text.h"
#include "platform/fd_io.h"
#include "platform/process.h"
#include "platform/windows/windows_api.h"
#include "tests/support/stand_in_programs.h"
#endif

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Release;
using testing::ReleaseFaults;
using testing::ReleaseServer;

// The SHA-256 in hex, as the transfer cache keys its files.
std::string sha256(std::string_view bytes) { return download::transfer_key(bytes); }

// A real stored zip of `size` random bytes; equal sizes give archives of equal length.
std::string make_zip(const fs::path& dir, size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  return testing::one_file_zip(dir, "data.bin", data, {.stored = true, .no_extra_fields = true});
}

constexpr size_t kSmall = 100000;
constexpr size_t kBig = size_t{6} * 1024 * 1024;  // segmented

enum class Tags { strong, weak, weak_date, strong_date };

struct RunPlan {
  size_t serve = 0;  // the release served when the run starts
  ReleaseFaults faults;
  std::optional<size_t> expect;     // the release the run ends with; none: the run fails
  std::vector<std::string> ranges;  // when given: the Range headers of the run's GETs ("" for none)
};

struct Scenario {
  const char* name;
  size_t size;
  Tags tags;
  std::vector<RunPlan> runs;
};

class UrlDownloadTest : public ::testing::Test {
 protected:
  UrlDownloadTest() { options_.retry.waits = {1ms, 1ms, 1ms}; }

  std::vector<Release> releases(size_t size, Tags tags) {
    std::vector<Release> out;
    for (unsigned i = 0; i < 2; ++i) {
      Release r;
      r.body = make_zip(scratch_ / fmt::format("r{}", i), size, 10 + i);
      std::string tag = fmt::format("\"release-{}\"", i);
      std::string date = fmt::format("Tue, 01 Dec 2026 10:0{}:00 GMT", i);
      switch (tags) {
        case Tags::strong:
          r.etag = tag;
          break;
        case Tags::weak:
          r.etag = "W/" + tag;
          break;
        case Tags::weak_date:
          r.last_modified = date;
          break;
        case Tags::strong_date:
          r.last_modified = date;
          r.date_strong = true;
          break;
      }
      out.push_back(std::move(r));
    }
    return out;
  }

  std::unique_ptr<run::RunContext> context(const std::string& url) {
    records::InstallerSettings s;
    s.modpack_url = url;
    s.minecraft_dir = (scratch_ / "game").string();
    s.download_timeout = 5;
    s.connect_timeout = 5;
    fs::create_directories(scratch_ / "game");
    return std::make_unique<run::RunContext>(
        run::RunInputs{.settings = s,
                       .host = &host_,
                       .cancel_token = token_,
                       .log_path = scratch_ / "game" / "ziduravadurer_logs" / "test.log"});
  }

  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const auto& e : host_.events()) {
      auto j = nlohmann::json::parse(e.payload);
      if (j["kind"] == "log") out.push_back(j["statusMessage"]);
    }
    return out;
  }

  // What no request may ever carry: a Range without a strong If-Range.
  static void expect_safe_conditions(const std::vector<testing::HttpRequest>& requests) {
    for (const auto& r : requests) {
      if (!r.header("range")) continue;
      auto condition = r.header("if-range");
      ASSERT_TRUE(condition.has_value()) << "Range without If-Range: " << *r.header("range");
      EXPECT_NE(condition->rfind("W/", 0), 0u) << "weak If-Range " << *condition;
    }
  }

  testing::ScratchDir scratch_;
  testing::FakeHost host_;
  host::CancelToken token_;
  DownloadOptions options_;
};

class ReleaseScenarios : public UrlDownloadTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ReleaseScenarios, EndWithOneReleaseOrAFailure) {
  const Scenario& sc = GetParam();
  ReleaseServer server;
  auto all = releases(sc.size, sc.tags);
  ASSERT_NE(sha256(all[0].body), sha256(all[1].body));
  ASSERT_EQ(all[0].body.size(), all[1].body.size());
  server.releases(all);
  auto cache = transfer_paths(server.url()).value();
  for (size_t i = 0; i < sc.runs.size(); ++i) {
    SCOPED_TRACE(fmt::format("run {}", i + 1));
    const RunPlan& run = sc.runs[i];
    server.serve(run.serve);
    server.faults(run.faults);
    size_t before = server.requests().size();
    auto ctx = context(server.url());
    auto result = download_archive_step(*ctx, options_);
    auto requests = server.requests();
    requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
    expect_safe_conditions(requests);
    if (run.expect) {
      ASSERT_TRUE(result.ok()) << result.error().message << "\n"
                               << fmt::format("{}", fmt::join(logs(), "\n"));
      EXPECT_EQ(sha256(testing::read_file(*ctx->archive_path)), sha256(all[*run.expect].body));
      EXPECT_EQ(server.current(), *run.expect);
      // Nothing of this release may feed the next one.
      for (const auto& seg : segment_paths(cache.part_path, 8)) EXPECT_FALSE(fs::exists(seg)) << seg;
      EXPECT_FALSE(fs::exists(cache.checkpoint_path));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_FALSE(ctx->archive_path.has_value());
    }
    if (!run.ranges.empty()) {
      std::vector<std::string> ranges;
      for (const auto& r : requests) {
        if (r.method == "GET") ranges.push_back(r.header("range").value_or(""));
      }
      EXPECT_EQ(ranges, run.ranges);
    }
  }
}

ReleaseFaults cut(size_t after, int times = 1 << 30) { return {.cut_after = after, .cuts = times}; }

INSTANTIATE_TEST_SUITE_P(
    Source, ReleaseScenarios,
    ::testing::Values(
        // The first run never learns the source's validators from HEAD; the cached
        // bytes still name the response they came from, so the new release is not appended to them.
        Scenario{"head_unanswered_then_new_release",
                 kSmall,
                 Tags::strong,
                 {{0, {.head_status = 0, .cut_after = 20000}, {}}, {1, {}, 1, {""}}}},
        // An error page to HEAD says nothing about the archive: the cache is resumed, not thrown away.
        Scenario{"head_error_page_keeps_the_cache",
                 kSmall,
                 Tags::strong,
                 {{0, cut(20000), {}}, {0, {.head_status = 503}, 0, {"bytes=80000-"}}}},
        Scenario{"new_release_between_runs", kSmall, Tags::strong, {{0, cut(20000), {}}, {1, {}, 1, {""}}}},
        Scenario{"weak_tag_is_never_sent", kSmall, Tags::weak, {{0, cut(30000, 1), 0, {"", ""}}}},
        Scenario{"weak_date_is_never_sent", kSmall, Tags::weak_date, {{0, cut(30000, 1), 0, {"", ""}}}},
        Scenario{
            "strong_date_resumes", kSmall, Tags::strong_date, {{0, cut(30000, 1), 0, {"", "bytes=30000-"}}}},
        Scenario{"close_delimited_short_stream_resumes",
                 kSmall,
                 Tags::strong,
                 {{0, {.cut_after = 30000, .cuts = 1, .close_delimited = true}, 0, {"", "bytes=30000-"}}}},
        Scenario{"ignored_range_restarts",
                 kSmall,
                 Tags::strong,
                 {{0, {.cut_after = 30000, .cuts = 1, .ignore_ranges = true}, 0, {"", "bytes=30000-"}}}},
        Scenario{
            "shifted_content_range_restarts",
            kSmall,
            Tags::strong,
            {{0, {.cut_after = 30000, .cuts = 1, .content_range_shift = 7}, 0, {"", "bytes=30000-", ""}}}},
        // Segments of a failed segmented attempt must not outlive the fallback's success.
        Scenario{
            "segments_never_feed_the_next_release", kBig, Tags::strong, {{0, cut(300000, 2), 0}, {1, {}, 1}}},
        Scenario{"release_changes_during_segments",
                 kBig,
                 Tags::strong,
                 {{0, {.next_release_on_first_range = true}, 1}}},
        Scenario{"release_changes_during_segments_if_range_ignored",
                 kBig,
                 Tags::strong,
                 {{0, {.ignore_if_range = true, .next_release_on_first_range = true}, 1}}},
        Scenario{
            "shifted_segment_range_falls_back", kBig, Tags::strong, {{0, {.content_range_shift = 1}, 0}}},
        Scenario{"weak_tag_gets_no_segments", kBig, Tags::weak, {{0, {}, 0, {""}}}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

#ifdef _WIN32
// The role "download-step <url> <game folder>" of the killed runs: the step
// alone, in a child that shares this process's folders (a role runs before a
// test program makes its own), and so its cache.
int download_step_role(const testing::RoleCall& call) {
  if (call.arguments.size() != 2) return 2;
  testing::FakeHost host;
  DownloadOptions options;
  options.retry.waits = {1ms, 1ms, 1ms};
  records::InstallerSettings s;
  s.modpack_url = call.arguments[0];
  s.minecraft_dir = call.arguments[1];
  s.download_timeout = 5;
  s.connect_timeout = 5;
  run::RunContext ctx(
      {.settings = s,
       .host = &host,
       .cancel_token = host::CancelToken(),
       .log_path = base::path_from_utf8(s.minecraft_dir) / "ziduravadurer_logs" / "child.log"});
  return download_archive_step(ctx, options).ok() ? 0 : 1;
}
[[maybe_unused]] const bool kDownloadStepRole = testing::add_role({"download-step", download_step_role});

// Starts the child's download and kills it a random time after its first request.
void download_and_kill(const ReleaseServer& server, const fs::path& game, int delay_ms) {
  auto start = testing::role_start("download-step", {server.url(), base::path_text(game)});
  platform::ProcessOptions options;
  options.discard_output = true;
  options.environment.push_back(start.variable);
  size_t before = server.requests().size();
  auto child = platform::ChildProcess::start(start.argv, options);
  ASSERT_TRUE(child.ok()) << child.error();
  // A child starts slowly under wine: the delay counts from its first request.
  for (int i = 0; i < 2000 && server.requests().size() == before; ++i) {
    auto ended = child->poll();
    if (!ended.ok() || ended->has_value()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  ASSERT_TRUE(child->kill().ok());
  ASSERT_TRUE(child->wait().ok());
}
#endif

// The step in a child process, killed at random points (segments, stream, merge),
// with the release changing between some of the runs; an unbroken run then ends
// with exactly the release being served.
TEST_F(UrlDownloadTest, KilledAtRandomPointsStillEndsWithOneRelease) {
  ReleaseServer server;
  auto all = releases(kBig, Tags::strong);
  server.releases(all);
  std::mt19937 gen(::testing::UnitTest::GetInstance()->random_seed());
  std::uniform_int_distribution<int> delay_ms(5, 400);
  for (int round = 0; round < 6; ++round) {
    server.serve(round < 3 ? 0 : 1);
    server.faults({.pace_bytes = size_t{64} * 1024});
#ifdef _WIN32
    fs::create_directories(scratch_ / "game");
    download_and_kill(server, scratch_ / "game", delay_ms(gen));
#else
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto ctx = context(server.url());
      auto result = download_archive_step(*ctx, options_);
      ::_exit(result.ok() ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(gen)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
#endif
  }
#ifdef _WIN32
  // The children worked in this process's cache folder, not one of their own.
  EXPECT_TRUE(fs::exists(transfer_paths(server.url()).value().dir));
#endif
  server.faults({});
  auto ctx = context(server.url());
  auto result = download_archive_step(*ctx, options_);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(sha256(testing::read_file(*ctx->archive_path)), sha256(all[1].body));
  expect_safe_conditions(server.requests());
}

#ifdef _WIN32
// The download's files live under the local data folder and the temporary
// folder; both given a name with letters outside ASCII, or made longer than MAX_PATH.
TEST_F(UrlDownloadTest, WindowsNonAsciiAndLongCacheFolders) {
  fs::path deep = scratch_.path();
  while (deep.native().size() < 300) deep /= std::wstring(40, L'd');
  const fs::path roots[] = {scratch_.path() / fs::path(L"Gr\u00fc\u00dfe \u4e16\u754c \u0416"), deep};
  ReleaseServer server;
  auto all = releases(kBig, Tags::strong);
  auto small = releases(kSmall, Tags::strong);
  for (const auto& root : roots) {
    SCOPED_TRACE(base::path_text(root));
    fs::create_directories(platform::long_form(root / "local"));
    fs::create_directories(platform::long_form(root / "tmp"));
    testing::ScopedEnv local("LOCALAPPDATA", (root / "local").c_str());
    testing::ScopedEnv tmp("TMPDIR", (root / "tmp").c_str());
    auto cache = transfer_paths(server.url()).value();
    ASSERT_EQ(cache.dir.native().rfind((root / "local").native(), 0), 0u) << base::path_text(cache.dir);

    // A cut stream keeps its bytes there, and the next run resumes them.
    server.releases(small);
    server.faults(cut(20000));
    auto cut_run = context(server.url());
    ASSERT_FALSE(download_archive_step(*cut_run, options_).ok());
    EXPECT_TRUE(fs::exists(platform::long_form(cache.part_path)));
    server.faults({});
    auto resumed = context(server.url());
    auto result = download_archive_step(*resumed, options_);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(sha256(testing::read_file(platform::long_form(*resumed->archive_path))), sha256(small[0].body));
    EXPECT_EQ(server.requests().back().header("range"), "bytes=80000-");

    // Segments cut twice there, then the whole release.
    server.releases(all);
    server.faults(cut(300000, 2));
    auto segmented = context(server.url());
    auto big = download_archive_step(*segmented, options_);
    ASSERT_TRUE(big.ok()) << big.error().message;
    EXPECT_EQ(sha256(testing::read_file(platform::long_form(*segmented->archive_path))), sha256(all[0].body));
    for (const auto& seg : segment_paths(cache.part_path, 8))
      EXPECT_FALSE(fs::exists(platform::long_form(seg)));
    EXPECT_FALSE(fs::exists(platform::long_form(cache.checkpoint_path)));
  }
}

// Another program keeps a cache file (the part or the checkpoint) open while the
// source has a new release: the run ends with the new release or a clear failure,
// never with a mix, and once the other program is gone the next run ends with
// the new release.
TEST_F(UrlDownloadTest, WindowsCacheFileHeldByAnotherProgram) {
  ReleaseServer server;
  auto all = releases(kSmall, Tags::strong);
  server.releases(all);
  auto cache = transfer_paths(server.url()).value();
  const struct {
    fs::path file;
    DWORD share;
  } holds[] = {
      {cache.part_path, 0},
      {cache.part_path, FILE_SHARE_READ},
      {cache.part_path, FILE_SHARE_READ | FILE_SHARE_DELETE},
      {cache.checkpoint_path, 0},
      {cache.checkpoint_path, FILE_SHARE_READ},
  };
  for (size_t i = 0; i < std::size(holds); ++i) {
    const fs::path& held_file = holds[i].file;
    SCOPED_TRACE(fmt::format("{} shared {}", base::path_text(held_file.filename()), holds[i].share));
    server.serve(i % 2);
    server.faults(cut(20000));
    ASSERT_FALSE(download_archive_step(*context(server.url()), options_).ok());
    ASSERT_TRUE(fs::exists(cache.part_path));
    ASSERT_TRUE(fs::exists(cache.checkpoint_path));

    // The test program as another program that keeps the file open.
    auto start =
        testing::role_start("hold-file", {base::path_text(held_file), std::to_string(holds[i].share)});
    platform::ProcessOptions options;
    options.environment.push_back(start.variable);
    auto holder = platform::ChildProcess::start(start.argv, options);
    ASSERT_TRUE(holder.ok()) << holder.error();
    bool held = false;
    for (int wait = 0; wait < 2000 && !held; ++wait) {
      HANDLE h = CreateFileW(held_file.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        auto ended = holder->poll();
        ASSERT_TRUE(ended.ok() && !ended->has_value()) << "the holder could not open the file";
        std::this_thread::sleep_for(5ms);
      } else {
        held = GetLastError() == ERROR_SHARING_VIOLATION;
      }
    }
    ASSERT_TRUE(held);

    size_t next = (i + 1) % 2;  // the other release
    server.serve(next);
    server.faults({});
    auto during = context(server.url());
    auto result = download_archive_step(*during, options_);
    if (result.ok()) {
      EXPECT_EQ(sha256(testing::read_file(*during->archive_path)), sha256(all[next].body));
    } else {
      EXPECT_FALSE(result.error().message.empty());
      EXPECT_FALSE(during->archive_path.has_value());
    }
    ASSERT_TRUE(holder->kill().ok());
    ASSERT_TRUE(holder->wait().ok());

    auto after = context(server.url());
    auto again = download_archive_step(*after, options_);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(sha256(testing::read_file(*after->archive_path)), sha256(all[next].body));
    expect_safe_conditions(server.requests());
  }
}
#endif

// Cancelled at random points while the release changes between runs.
TEST_F(UrlDownloadTest, CancelledAtRandomPointsStillEndsWithOneRelease) {
  ReleaseServer server;
  auto all = releases(kBig, Tags::strong);
  server.releases(all);
  std::mt19937 gen(::testing::UnitTest::GetInstance()->random_seed() + 1);
  std::uniform_int_distribution<int> delay_ms(1, 300);
  for (int round = 0; round < 5; ++round) {
    server.serve(round % 2);
    server.faults({.pace_bytes = size_t{64} * 1024});
    host::CancelToken token;
    token_ = token;
    auto ctx = context(server.url());
    std::thread canceller([&, wait = delay_ms(gen)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      token.cancel();
    });
    auto result = download_archive_step(*ctx, options_);
    canceller.join();
    if (result.ok()) {
      EXPECT_EQ(sha256(testing::read_file(*ctx->archive_path)), sha256(all[round % 2].body));
    } else {
      EXPECT_EQ(result.error().message, "Cancelled by user");
    }
  }
  token_ = host::CancelToken();
  server.serve(1);
  server.faults({});
  auto ctx = context(server.url());
  ASSERT_TRUE(download_archive_step(*ctx, options_).ok());
  EXPECT_EQ(sha256(testing::read_file(*ctx->archive_path)), sha256(all[1].body));
  expect_safe_conditions(server.requests());
}

// HEAD and GET of one run share a connection; so do the retries of a cut stream.
TEST_F(UrlDownloadTest, OneRunUsesOneConnection) {
  ReleaseServer server;
  auto all = releases(kSmall, Tags::strong);
  server.releases(all);
  for (int run = 0; run < 3; ++run) {
    auto ctx = context(server.url());
    ASSERT_TRUE(download_archive_step(*ctx, options_).ok());
  }
  EXPECT_EQ(server.requests().size(), 6u);
  EXPECT_EQ(server.connections(), 3);
}

}  // namespace
}  // namespace zr::download
