/*
 * Runs the archive download step against a test file server, and once against nginx, and checks
 * its result together with the files, events and requests it leaves. The fixture owns the scratch
 * folder, the recording host and the cancel token, so runs within one test share their event list
 * and cancel state. A table of scenarios sends server faults, resumes and fallbacks through one
 * test body; separate tests cover local archives, parallel runs, hidden passwords, retry counts
 * and cancelling. A test that runs the step again after a cancel must first put a fresh token in
 * place.
 */
#include "installer/download/download_step.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "installer/download/segmented_download.h"
#include "installer/download/transfer_cache.h"
#include "installer/download/transfer_key.h"
#include "installer/run/run_context.h"
#include "platform/file_lock.h"
#include "tests/download/file_server.h"
#include "tests/download/local_tools.h"
#include "tests/download/test_zip.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using run::RunError;
using run::StepResult;
using testing::FileFaults;
using testing::FileServer;

// The SHA-256 in hex, as the transfer cache keys its files.
std::string sha256(std::string_view bytes) { return download::transfer_key(bytes); }

// The same seed gives the same bytes on every run, so a failure can be repeated. Each generator
// output is cut down to one char.
std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// A real zip archive (made by zip, stored) holding `size` random bytes.
std::string make_zip(const fs::path& dir, size_t size, unsigned seed = 1) {
  // Stored, not compressed, so the archive is at least as large as the data and sizes chosen in
  // the tests hold for the transfer too.
  return testing::one_file_zip(dir, "data.bin", random_bytes(size, seed), {.stored = true});
}

// Builds contexts for the step and reads back what it reported. Events gather in host_ over a
// whole test, so a test with several runs sees the lines of all of them.
class DownloadStepTest : public ::testing::Test {
 protected:
  // The number of waits is also the number of retries: three here, at 1 ms each to keep the
  // failing cases quick.
  DownloadStepTest() { options_.retry.waits = {1ms, 1ms, 1ms}; }

  // Takes the settings by value and overwrites the game folder and both time-outs, so a test may
  // reuse and change its own copy between runs. The context gets a copy of token_ that shares its
  // cancel state, which is how token_.cancel() reaches a running step.
  std::unique_ptr<run::RunContext> context(records::InstallerSettings settings,
                                           std::set<std::uint8_t> skip_steps = {}) {
    settings.minecraft_dir = (scratch_ / "game").string();
    settings.download_timeout = 5;
    settings.connect_timeout = 5;
    fs::create_directories(scratch_ / "game");
    return std::make_unique<run::RunContext>(
        run::RunInputs{.settings = settings,
                       .host = &host_,
                       .cancel_token = token_,
                       .skip_steps = std::move(skip_steps),
                       .log_path = scratch_ / "game" / "ziduravadurer_logs" / "test.log"});
  }
  // Needs at least one URL. The first becomes the main source and the rest follow as further
  // sources in the given order.
  std::unique_ptr<run::RunContext> context_for(std::vector<std::string> urls) {
    records::InstallerSettings s;
    s.modpack_url = urls.front();
    s.modpack_urls.assign(urls.begin() + 1, urls.end());
    return context(s);
  }

  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : host_.events()) out.push_back(nlohmann::json::parse(e.payload));
    return out;
  }
  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e["kind"] == "log") out.push_back(e["statusMessage"]);
    }
    return out;
  }
  // Progress events with exactly this status text, over all runs of the test so far.
  std::vector<nlohmann::json> progress(const std::string& status) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events()) {
      if (e["kind"] == "progress" && e["statusMessage"] == status) out.push_back(e);
    }
    return out;
  }
  bool logged(const std::string& line) const {
    auto l = logs();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // Waits (bounded) until an event with this status or log text arrives.
  bool wait_for_text(const std::string& text) const {
    // At most 200 waits of 5 ms, about one second. The raw JSON payload is searched, so the text
    // must hold no character that JSON escapes, such as a quote.
    for (int i = 0; i < 200; ++i) {
      for (const auto& e : host_.events()) {
        if (e.payload.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Gives an empty string when the step set no archive path, so a comparison fails instead of
  // dereferencing nothing.
  static std::string archive_of(const run::RunContext& ctx) {
    return ctx.archive_path ? testing::read_file(*ctx.archive_path) : std::string();
  }

  TransferPaths cache_of(const std::string& url) const { return transfer_paths(url).value(); }

  // Runs the step on `url` and cancels it in its first retry wait, which only the cancel ends.
  run::RunError cancelled_at_first_retry(const std::string& url) {
    // These waits stay in options_ for the rest of the test, so a later run that had to retry
    // would sit for a minute.
    options_.retry.waits = {60s, 60s, 60s};
    auto ctx = context_for({url});
    // Has to be running before the step starts, because the step blocks this thread until it is
    // cancelled or done.
    std::thread canceller([&] {
      if (wait_for_text("Reconnecting to download source...")) token_.cancel();
    });
    auto result = download_archive_step(*ctx, options_);
    canceller.join();
    // An unexpected success is turned into an error of another kind, so a caller that compares
    // with cancelled() fails and shows why.
    return result.ok() ? run::RunError::failed("succeeded") : result.error();
  }

  // Lays down what an interrupted run would have left: the part file and a checkpoint for the same
  // URL. The entity tag in the checkpoint decides whether the step may go on from these bytes.
  void seed_cache(const std::string& url, std::string_view part, std::optional<std::string> etag) {
    auto p = cache_of(url);
    fs::create_directories(p.dir);
    testing::write_file(p.part_path, part);
    // The completed count is taken from the part itself, so the two files agree.
    records::TransferCheckpoint c{url, etag, std::nullopt, std::nullopt, part.size(), {}};
    ASSERT_TRUE(save_checkpoint(p.checkpoint_path, c).ok());
  }

  // Holds the game folder and the source archives, so it is declared first and removed after the
  // other members are gone.
  testing::ScratchDir scratch_;
  testing::FakeHost host_;
  host::CancelToken token_;
  DownloadOptions options_;
};

// One row of the table: what the server does wrong, what lies in the cache, and which logs,
// requests and result must follow. The defaults describe a valid zip from one source with no
// cache.
struct Scenario {
  const char* name;
  FileFaults faults;
  size_t archive_size = 100000;
  bool zip_payload = true;
  // Without a value no cache is seeded, and cached_etag then has no effect.
  std::optional<size_t> cached_prefix;  // part file holding this many right bytes
  std::string cached_etag = "\"v1\"";
  bool second_url = false;             // a healthy second source follows
  // A line ending in * is matched as a prefix; other lines must match in full.
  std::vector<std::string> logs;       // expected in this order ({u}: first URL, {p}: target)
  // An empty list leaves the requests unchecked, while a list with one empty string expects a
  // first GET without a range.
  std::vector<std::string> ranges;     // the Range headers of the GETs, in order
  // Without a value the step must succeed.
  std::optional<std::string> failure;  // the step's failure text, prefix
};

class DownloadScenarios : public DownloadStepTest, public ::testing::WithParamInterface<Scenario> {};

std::string fill(std::string text, const std::string& u, const std::string& p) {
  // Replaces a key until none is left in the text, so the values put in must not contain the keys
  // themselves. Both keys are three characters long, which is the length passed to replace.
  for (auto [key, value] : {std::pair{"{u}", u}, std::pair{"{p}", p}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 3, value);
  }
  return text;
}

TEST_P(DownloadScenarios, EndsWithTheRightArchiveAndTexts) {
  const Scenario& sc = GetParam();
  FileServer server;
  std::string zip =
      sc.zip_payload ? make_zip(scratch_ / "src", sc.archive_size) : random_bytes(sc.archive_size, 7);
  // Differs from the first archive in size and seed, so the hash tells which source the result
  // came from.
  std::string good = make_zip(scratch_ / "src2", 5000, 2);
  server.put("/a.zip", zip);
  server.put("/b.zip", good);
  server.faults(sc.faults);
  std::string u = server.url("/a.zip");
  // The seeded bytes are a true prefix of the archive, so a correct resume ends with the same hash
  // as a full download.
  if (sc.cached_prefix) seed_cache(u, zip.substr(0, *sc.cached_prefix), sc.cached_etag);

  std::vector<std::string> urls{u};
  if (sc.second_url) urls.push_back(server.url("/b.zip"));
  auto ctx = context_for(urls);
  auto result = download_archive_step(*ctx, options_);
  // The work folder may be unset when the step fails early, and is therefore checked before use.
  std::string target = ctx->work_dir ? (*ctx->work_dir / "modpack.zip").string() : "";

  if (sc.failure) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, run::RunError::Kind::failed);
    EXPECT_EQ(result.error().message.rfind(*sc.failure, 0), 0u) << result.error().message;
    EXPECT_FALSE(ctx->archive_path.has_value());
  } else {
    ASSERT_TRUE(result.ok()) << result.error().message;
    // In rows with a second source the first one is expected to be given up, so the result must be
    // the second archive.
    std::string expected = sc.second_url ? good : zip;
    EXPECT_EQ(sha256(archive_of(*ctx)), sha256(expected));
    EXPECT_TRUE(logged("Downloaded archive to " + target));
    auto done = progress("Download complete.");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["stepProgress"], 100);
    // The path is also kept in the resume data, where it must agree with the context.
    EXPECT_EQ(ctx->resume["archive_path"], target);
  }
  // The logs, in order.
  auto all = logs();
  // Each search starts just after the previous match. That enforces the order of the expected
  // lines while other lines may stand between them.
  size_t at = 0;
  for (const auto& line : sc.logs) {
    std::string want = fill(line, u, target);
    bool prefix = !want.empty() && want.back() == '*';
    if (prefix) want.pop_back();
    auto it = std::find_if(all.begin() + static_cast<long>(at), all.end(),
                           [&](const std::string& l) { return prefix ? l.rfind(want, 0) == 0 : l == want; });
    ASSERT_NE(it, all.end()) << "missing log: " << want << "\nlogs:\n"
                             << fmt::format("{}", fmt::join(all, "\n"));
    at = static_cast<size_t>(it - all.begin()) + 1;
  }
  if (!sc.ranges.empty()) {
    auto ranges = server.get_ranges();
    // Cuts off requests beyond the expected ones, which are not compared. Too few requests leave
    // the list shorter, and the comparison fails.
    ranges.resize(std::min(ranges.size(), sc.ranges.size()));
    EXPECT_EQ(ranges, sc.ranges);
  }
  // Percent events never reach 100 while bytes flow.
  for (const auto& e : progress("Downloading archive...")) {
    // The percentage is null when none is known, and a null cannot be read as an int.
    if (!e["stepProgress"].is_null()) {
      EXPECT_LE(e["stepProgress"].get<int>(), 99);
    }
  }
}

const size_t kBig = size_t{6} * 1024 * 1024;  // above the segmented minimum

// Ranges follow from the faults: in drop_then_resume the first GET breaks off after 30000 bytes,
// so the second asks for "bytes=30000-". A wrong start in the answer to "bytes=40000-" must lead
// to a GET without a range. The rows with the large archive leave the ranges unchecked, since the
// number of segments depends on the machine's processors.
INSTANTIATE_TEST_SUITE_P(
    Step, DownloadScenarios,
    ::testing::Values(
        Scenario{"plain",
                 {},
                 100000,
                 true,
                 {},
                 "",
                 false,
                 {"Downloading archive from {u} .", "Downloaded archive to {p}"},
                 {""}},
        Scenario{"drop_then_resume",
                 {.drop_full_get_after = 30000},
                 100000,
                 true,
                 {},
                 "",
                 false,
                 {"Download interrupted. Retrying source (attempt 1/3)."},
                 {"", "bytes=30000-"}},
        Scenario{"etag_changed_discards_cache",
                 {},
                 100000,
                 true,
                 40000,
                 "\"old\"",
                 false,
                 {"Downloading archive from {u} ."},
                 {""}},
        Scenario{"cached_prefix_resumes",
                 {},
                 100000,
                 true,
                 40000,
                 "\"v1\"",
                 false,
                 {"Resuming cached download from byte 40000."},
                 {"bytes=40000-"}},
        Scenario{"range_416_gives_the_source_up",
                 {.range_416 = true},
                 100000,
                 true,
                 40000,
                 "\"v1\"",
                 true,
                 {"Download from {u} failed: HTTP 416 Range Not Satisfiable"},
                 {"bytes=40000-"}},
        Scenario{"wrong_content_range_start_restarts",
                 {.range_wrong_start = true},
                 100000,
                 true,
                 40000,
                 "\"v1\"",
                 false,
                 {"Download source returned an invalid resume range; restarting the payload safely.",
                  "Download source ignored the resume range; restarting the payload safely."},
                 {"bytes=40000-", ""}},
        Scenario{"non_zip_payload",
                 {},
                 100000,
                 false,
                 {},
                 "",
                 false,
                 {"Download from {u} failed: Invalid archive payload: *"},
                 {""},
                 "Failed to download archive: Invalid archive payload: "},
        Scenario{"head_refused_get_works", {.refuse_head = true}, 100000, true, {}, "", false, {}, {""}},
        Scenario{"segmented", {}, kBig, true, {}, "", false, {"Using accelerated segmented download."}, {}},
        Scenario{"segment_ends_short_falls_back",
                 {.range_short = true},
                 kBig,
                 true,
                 {},
                 "",
                 false,
                 {"Using accelerated segmented download."},
                 {}},
        Scenario{
            "ranged_200_falls_back",
            {.range_200 = true},
            kBig,
            true,
            {},
            "",
            false,
            {"Accelerated download unavailable (Range requests unsupported (HTTP 200 OK).). Falling back to "
             "standard mode."},
            {}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

// Bytes that turned out to be no archive must not stay, or the next run would resume or reuse
// them. Part and checkpoint have to go together.
TEST_F(DownloadStepTest, NonZipPayloadLeavesNoCache) {
  FileServer server;
  server.put("/a.zip", random_bytes(5000, 3));
  auto ctx = context_for({server.url("/a.zip")});
  EXPECT_FALSE(download_archive_step(*ctx, options_).ok());
  auto p = cache_of(server.url("/a.zip"));
  EXPECT_FALSE(fs::exists(p.part_path));
  EXPECT_FALSE(fs::exists(p.checkpoint_path));
}

TEST_F(DownloadStepTest, SegmentShortAndRangeFailuresAreLogged) {
  FileServer server;
  server.put("/a.zip", make_zip(scratch_ / "src", kBig));
  // Ranged answers end short, so the segments fail, yet the step as a whole must still succeed by
  // another way.
  server.faults({.range_short = true});
  auto ctx = context_for({server.url("/a.zip")});
  ASSERT_TRUE(download_archive_step(*ctx, options_).ok());
  bool fell_back = false;
  // Only a part of the line is searched for, so the text around it may change without breaking the
  // test.
  for (const auto& l : logs()) fell_back |= l.find("Segment ended early") != std::string::npos;
  EXPECT_TRUE(fell_back);
}

TEST_F(DownloadStepTest, LocalArchiveIsCopied) {
  FileServer server;
  std::string zip = make_zip(scratch_ / "src", 3000);
  records::InstallerSettings s;
  // The blanks around the path check that it is trimmed before use.
  s.local_archive_path = "  " + (scratch_ / "src/a.zip").string() + " ";
  // A working server is configured as well, so the empty request list at the end shows that the
  // local archive takes precedence over the URL.
  s.modpack_url = server.url("/never");
  auto ctx = context(s);
  ASSERT_TRUE(download_archive_step(*ctx, options_).ok());
  fs::path target = *ctx->work_dir / "modpack.zip";
  EXPECT_EQ(ctx->archive_path, target);
  EXPECT_EQ(archive_of(*ctx), zip);
  EXPECT_TRUE(logged("Copied local archive to " + target.string()));
  auto ready = progress("Archive ready.");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0]["stepProgress"], 100);
  EXPECT_TRUE(server.requests().empty());

  // A file of another kind keeps its extension, for the extraction to refuse.
  testing::write_file(scratch_ / "src/pack.RAR", zip);
  // Only the path changes; the extension must come through with its capitals, as modpack.RAR.
  s.local_archive_path = (scratch_ / "src/pack.RAR").string();
  auto other = context(s);
  ASSERT_TRUE(download_archive_step(*other, options_).ok());
  EXPECT_EQ(other->archive_path, *other->work_dir / "modpack.RAR");
  EXPECT_EQ(archive_of(*other), zip);
}

// The version that gets recorded must be that of the bytes installed. The download writes it
// beside the archive as a .version file, and a retry from that copy reads it back in place of the
// newer online version.
TEST_F(DownloadStepTest, RetryFromAStoppedRunsCopyInstallsThatRunsRelease) {
  // A stopped run downloaded release 1.3.0; by the retry the version file says 1.4.0.
  FileServer server;
  std::string zip = make_zip(scratch_ / "src", 3000);
  server.put("/a.zip", zip);
  auto first = context_for({server.url("/a.zip")});
  first->online_version = "1.3.0";
  ASSERT_TRUE(download_archive_step(*first, options_).ok());
  const fs::path stopped_copy = *first->archive_path;
  EXPECT_EQ(testing::read_file(stopped_copy.string() + ".version"), "1.3.0");

  struct Case {
    const char* label;
    fs::path local;
    std::string installs;
  };
  testing::write_file(scratch_ / "mine/pack.zip", zip);
  // The player's own archive has such a version file too, and it must be ignored: the expected
  // version stays 1.4.0, so a neighbouring .version file alone is not enough to count.
  testing::write_file(scratch_ / "mine/pack.zip.version", "0.1");
  const Case cases[] = {
      {"the stopped run's copy", stopped_copy, "1.3.0"},
      {"an archive of the player's", scratch_ / "mine/pack.zip", "1.4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    records::InstallerSettings s;
    s.local_archive_path = c.local.string();
    auto retry = context(s);
    retry->online_version = "1.4.0";  // as step 1 found it
    // The version is held in the context and in the resume data, and both are checked below so
    // that they cannot drift apart.
    retry->resume["online_version"] = "1.4.0";
    ASSERT_TRUE(download_archive_step(*retry, options_).ok());
    EXPECT_EQ(retry->online_version, c.installs);
    EXPECT_EQ(retry->resume["online_version"], c.installs);
  }
}

TEST_F(DownloadStepTest, LogsShowNoPasswordOfTheUrl) {
  FileServer server;
  server.put("/a.zip", random_bytes(5000, 3));  // no zip: the failure line names the URL too
  std::string plain = server.url("/a.zip");
  std::string with_password = "http://player:hunter2@" + plain.substr(7);
  auto ctx = context_for({with_password});
  EXPECT_FALSE(download_archive_step(*ctx, options_).ok());
  // The user name stays visible; only the password is left out.
  EXPECT_TRUE(logged("Downloading archive from http://player@" + plain.substr(7) + " ."));
  for (const auto& line : logs()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  // The log file on disk is checked as well as the events sent to the host.
  EXPECT_EQ(testing::read_file(ctx->inputs.log_path).find("hunter2"), std::string::npos);
}

TEST_F(DownloadStepTest, TwoDownloadsOfOneUrlAtOnce) {
  // Two copies of the program, each for its own game folder, fetch one URL side by side.
  FileServer server;
  std::string zip = make_zip(scratch_ / "src", kBig);
  server.put("/a.zip", zip);
  const std::string u = server.url("/a.zip");
  auto first = context_for({u});
  auto second = context_for({u});
  // Each result is written by one thread only, and a is read after the join.
  run::StepResult a, b;
  std::thread other([&] { a = download_archive_step(*first, options_); });
  b = download_archive_step(*second, options_);
  // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  other.join();
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_EQ(sha256(archive_of(*first)), sha256(zip));
  EXPECT_EQ(sha256(archive_of(*second)), sha256(zip));

  // While another holds the URL's folder, a download works in one of its own
  // and leaves the other's bytes alone.
  auto shared = cache_of(u);
  // Seeded only after both downloads are done, so these 1000 bytes are known to be untouched when
  // they are compared later.
  seed_cache(u, zip.substr(0, 1000), "\"v1\"");
  // The lock is kept in held to the end of the test, so the third download finds the folder taken.
  auto held = platform::lock_file(shared.dir / "transfer.lock");
  ASSERT_EQ(held.outcome, platform::LockAttempt::Outcome::taken);
  auto third = context_for({u});
  ASSERT_TRUE(download_archive_step(*third, options_).ok());
  EXPECT_EQ(sha256(archive_of(*third)), sha256(zip));
  EXPECT_TRUE(
      logged("Another copy of the setup is downloading this archive; this run downloads it on its own."));
  EXPECT_EQ(testing::read_file(shared.part_path), zip.substr(0, 1000));
  // A run's own folder is named after the shared one with a dash and more behind it. None with
  // that prefix may be left beside it.
  const std::string own_prefix = shared.dir.filename().string() + "-";
  for (const auto& e : fs::directory_iterator(shared.dir.parent_path())) {
    EXPECT_NE(e.path().filename().string().rfind(own_prefix, 0), 0u)
        << "the run's own folder stays: " << e.path();
  }
}

TEST_F(DownloadStepTest, NoSourceAndSkippedStep) {
  records::InstallerSettings s;
  s.local_archive_path = scratch_.path().string();  // a folder is no archive
  s.modpack_url = "  ";
  auto ctx = context(s);
  auto result = download_archive_step(*ctx, options_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            run::RunError::failed("No modpack URL configured and no local archive selected."));
  EXPECT_TRUE(ctx->work_dir.has_value());

  // The same settings failed just above, so success here shows that the step was skipped before it
  // looked at its sources.
  auto skipped = context(s, {2});
  EXPECT_TRUE(download_archive_step(*skipped, options_).ok());
  EXPECT_FALSE(skipped->work_dir.has_value());
  EXPECT_TRUE(logged("Skipping step 2: Download Archive (user requested)"));

  // Comes last because the cancel state is shared: each later run with this token would end as
  // cancelled.
  token_.cancel();
  auto cancelled = context(s);
  EXPECT_EQ(download_archive_step(*cancelled, options_).error(), run::RunError::cancelled());
}

TEST_F(DownloadStepTest, BadProxyFailsTheStepWithoutShowingIt) {
  records::InstallerSettings s;
  s.modpack_url = "http://127.0.0.1:1/a.zip";
  // The bracket is never closed, so the proxy address cannot be parsed. The error must not repeat
  // the text, since it holds a password.
  s.http_proxy = "http://user:pw@[broken";
  auto ctx = context(s);
  auto result = download_archive_step(*ctx, options_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.find("pw"), std::string::npos) << result.error().message;
}

TEST_F(DownloadStepTest, UnreachableSourceRetriesWithRealWaits) {
  // The one case with the real 0.5 s, 1.5 s and 3 s waits.
  testing::DeadPort dead;
  auto ctx = context_for({dead.url("/a.zip")});
  // Default options instead of options_, whose waits are only 1 ms.
  auto result = download_archive_step(*ctx, DownloadOptions{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("Failed to download archive: HTTP request failed: ", 0), 0u)
      << result.error().message;
  auto retries = progress("Reconnecting to download source...");
  // Three retries after the first attempt, so the source is tried four times in all.
  ASSERT_EQ(retries.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(retries[static_cast<size_t>(i)]["retryAttempt"], i + 1);
  EXPECT_TRUE(logged("Download interrupted. Retrying source (attempt 3/3)."));
}

TEST_F(DownloadStepTest, RetriesAsOftenAsThePolicyHasWaits) {
  // Port 1 is never handed out for listening, so nothing answers there.
  for (std::size_t count : {std::size_t{0}, std::size_t{5}}) {
    SCOPED_TRACE(count);
    // The events of earlier rounds stay in host_, so only the growth since this point counts for
    // this round.
    const auto before = progress("Reconnecting to download source...").size();
    // With 0 there must be no retry at all; with 5 the last log line reads "(attempt 5/5)".
    options_.retry.waits.assign(count, 1ms);
    auto ctx = context_for({"http://127.0.0.1:1/a.zip"});
    ASSERT_FALSE(download_archive_step(*ctx, options_).ok());
    EXPECT_EQ(progress("Reconnecting to download source...").size() - before, count);
    if (count > 0) {
      EXPECT_TRUE(logged(fmt::format("Download interrupted. Retrying source (attempt {0}/{0}).", count)));
    }
  }
}

// A cancel must leave the part file and its checkpoint in agreement, at 50000 bytes each here, so
// that the next run can go on from there.
TEST_F(DownloadStepTest, CancelDuringRetryWaitLeavesAResumableCache) {
  FileServer server;
  std::string zip = make_zip(scratch_ / "src", 200000);
  server.put("/a.zip", zip);
  server.faults({.drop_full_get_after = 50000});
  std::string u = server.url("/a.zip");
  EXPECT_EQ(cancelled_at_first_retry(u), run::RunError::cancelled());
  auto p = cache_of(u);
  EXPECT_EQ(fs::file_size(p.part_path), 50000u);
  auto checkpoint = load_checkpoint(p.checkpoint_path);
  ASSERT_TRUE(checkpoint.has_value());
  EXPECT_EQ(checkpoint->completed, 50000u);
  EXPECT_EQ(checkpoint->etag, "\"v1\"");

  // The next run resumes from the cached bytes, telling the source which version they belong to.
  host::CancelToken fresh;
  // The old token stays cancelled and would end the next run at once. The new one has to be in
  // place before context_for copies it.
  token_ = fresh;
  auto next = context_for({u});
  ASSERT_TRUE(download_archive_step(*next, options_).ok());
  EXPECT_EQ(sha256(archive_of(*next)), sha256(zip));
  EXPECT_TRUE(logged("Resuming cached download from byte 50000."));
  auto last = server.requests().back();
  EXPECT_EQ(last.header("range"), "bytes=50000-");
  // If-Range makes the server send the rest only if the file still has this tag; otherwise it
  // sends the whole file, and old and new bytes are not mixed.
  EXPECT_EQ(last.header("if-range"), "\"v1\"");
  auto resumed = progress("Resuming cached download...");
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed[0]["resumed"], true);
  // Once the archive is delivered, neither file is needed, and a leftover would only be taken for
  // an unfinished transfer.
  EXPECT_FALSE(fs::exists(p.checkpoint_path));
  EXPECT_FALSE(fs::exists(p.part_path));
}

TEST_F(DownloadStepTest, BytesThatCannotBeResumedAreNotKept) {
  // A weak entity tag is no safe validator for a resume: the bytes received
  // before the cancel would only take room until some later run threw them away.
  FileServer server;
  // The W/ prefix marks the tag as weak: two files with the same weak tag need not be equal byte
  // for byte.
  server.put("/a.zip", make_zip(scratch_ / "src", 200000), "W/\"v1\"");
  server.faults({.drop_full_get_after = 50000});
  std::string u = server.url("/a.zip");
  EXPECT_EQ(cancelled_at_first_retry(u), run::RunError::cancelled());
  EXPECT_FALSE(fs::exists(cache_of(u).part_path));
}

TEST_F(DownloadStepTest, SegmentedDownloadResumesEachSegmentAfterCancel) {
  FileServer server;
  std::string zip = make_zip(scratch_ / "src", kBig);
  server.put("/a.zip", zip);
  // Each ranged answer stops after 100000 bytes without closing, so the workers are all in
  // mid-segment when the cancel comes.
  server.faults({.range_stall_after = 100000});
  std::string u = server.url("/a.zip");
  auto ctx = context_for({u});
  // Worked out with the same functions as the download uses, because the count depends on the
  // archive's size and the machine's processors.
  unsigned workers = segment_worker_count(zip.size(), logical_processor_count());
  std::thread canceller([&] {
    // Cancel once every worker stalls and (bounded, well within the read time-out) its first bytes are
    // counted.
    for (int i = 0; i < 2000 && server.stalled() < static_cast<int>(workers); ++i)
      std::this_thread::sleep_for(5ms);
    // A second bounded wait, at most about one second: a stalled server has sent its bytes, but
    // the client may not have counted them yet. With 4 workers the target is 400000 bytes.
    for (int i = 0; i < 200; ++i) {
      uint64_t have = 0;
      for (const auto& e : events()) {
        if (e["kind"] == "progress" && e.contains("bytesCompleted")) have = e["bytesCompleted"];
      }
      if (have >= workers * 100000ull) break;
      std::this_thread::sleep_for(5ms);
    }
    // Reached even when the waits run out, so the step cannot block the test for good.
    token_.cancel();
  });
  auto result = download_archive_step(*ctx, options_);
  canceller.join();
  EXPECT_EQ(result.error(), run::RunError::cancelled());
  auto p = cache_of(u);
  auto segments = segment_paths(p.part_path, workers);
  std::vector<std::uint64_t> kept;
  for (const auto& s : segments) {
    // The real sizes are recorded, since a segment may hold fewer than 100000 bytes at the cancel,
    // or have no file yet.
    kept.push_back(fs::exists(s) ? fs::file_size(s) : 0);
    EXPECT_LE(kept.back(), 100000u) << s;
  }
  // The segments are joined only when they are complete, so there is no part file yet.
  EXPECT_FALSE(fs::exists(p.part_path));

  // Lets the stalled answers go before the next run, which would otherwise stall in the same way.
  server.release();
  host::CancelToken fresh;
  token_ = fresh;
  auto next = context_for({u});
  ASSERT_TRUE(download_archive_step(*next, options_).ok());
  EXPECT_EQ(sha256(archive_of(*next)), sha256(zip));
  auto bounds = segment_bounds(zip.size(), workers);
  auto ranges = server.get_ranges();
  for (size_t i = 0; i < bounds.size(); ++i) {
    // A segment that starts at byte 2000000 and kept 100000 must be asked for from 2100000 to its
    // unchanged end. The bounds match those of the first run because size and worker count are the
    // same.
    std::string resumed = fmt::format("bytes={}-{}", bounds[i].start + kept[i], bounds[i].end_inclusive);
    EXPECT_NE(std::find(ranges.begin(), ranges.end(), resumed), ranges.end())
        << resumed << " in " << fmt::format("{}", fmt::join(ranges, ", "));
  }
  for (const auto& s : segments) EXPECT_FALSE(fs::exists(s));
}

// Repeats the segmented download and the resume against a real web server, whose entity tags and
// range answers are not written by these tests.
TEST_F(DownloadStepTest, NginxServesResumeAndSegments) {
  testing::Nginx nginx(scratch_ / "nginx");
  std::string zip = make_zip(scratch_ / "src", kBig);
  testing::write_file(nginx.www() / "pack.zip", zip);
  std::string u = nginx.url("/pack.zip");

  auto ctx = context_for({u});
  ASSERT_TRUE(download_archive_step(*ctx, options_).ok());
  EXPECT_EQ(sha256(archive_of(*ctx)), sha256(zip));
  EXPECT_TRUE(logged("Using accelerated segmented download."));

  // A cached prefix with nginx's own validator resumes; a changed file is fetched anew.
  auto head = HttpClient::create({}).value().send("HEAD", u);
  ASSERT_TRUE(head.ok());
  seed_cache(u, zip.substr(0, 123456), head->header("etag"));
  auto resumed = context_for({u});
  ASSERT_TRUE(download_archive_step(*resumed, options_).ok());
  EXPECT_EQ(sha256(archive_of(*resumed)), sha256(zip));
  EXPECT_TRUE(logged("Resuming cached download from byte 123456."));

  // The same bytes under a tag that nginx never gave: the step must not rely on them, and still
  // has to deliver the right archive.
  seed_cache(u, zip.substr(0, 123456), "\"not-the-same\"");
  auto changed = context_for({u});
  ASSERT_TRUE(download_archive_step(*changed, options_).ok());
  EXPECT_EQ(sha256(archive_of(*changed)), sha256(zip));
}

}  // namespace
}  // namespace zr::download
