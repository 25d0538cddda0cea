// The download on a small real disk: the free-space check counts what the
// player may write, and a body with no length to hold it to (an endless
// chunked body, a gzip stream that inflates without end) stops at the disk's
// spare room with a failure that names the place, is not retried, and leaves
// no bytes behind.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "installer/download/download_step.h"
#include "installer/download/transfer_cache.h"
#include "installer/run/run_context.h"
#include "tests/download/gzip_body.h"
#include "tests/download/scripted_server.h"
#include "tests/download/small_disk.h"
#include "tests/download/test_zip.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Connection;
using testing::HttpRequest;

using zr::testing::kMiB;

// Puts the download cache and the temp folder on a small mounted disk, so that a transfer can fill
// its disk for real. Members are destroyed in reverse order: the environment overrides go first,
// then the disk, and the scratch folder whose path the disk was built with goes last.
class DiskBoundsTest : public ::testing::Test {
 protected:
  DiskBoundsTest() {
    options_.retry.waits = {1ms, 1ms, 1ms};
    // Counts in the size test's arithmetic: archive size plus this reserve has to stay below the
    // volume's free bytes there.
    options_.space_reserve = 2 * kMiB;
  }

  void SetUp() override {
    // Skipping here returns from SetUp and the test body does not run, so everything below may
    // rely on a mounted disk.
    if (!disk_.mounted()) GTEST_SKIP() << "no loop mount here (needs root and loop devices)";
    fs::create_directories(disk_.path() / "cache");
    fs::create_directories(disk_.path() / "tmp");
    // Both cache variables name the same folder, so either one leads the transfer folders onto the
    // small disk. The assertion at the end of SetUp checks that it worked.
    cache_env_.emplace("XDG_CACHE_HOME", (disk_.path() / "cache").c_str());
    local_env_.emplace("LOCALAPPDATA", (disk_.path() / "cache").c_str());
    tmp_env_.emplace("TMPDIR", (disk_.path() / "tmp").c_str());
    // Never let a flood loose on the machine's own disk.
    auto downloads = download::downloads_dir();
    // A fatal failure in SetUp keeps the test body from running, so no server starts sending
    // unless the downloads folder's path begins with the disk's path.
    ASSERT_TRUE(downloads && downloads->string().rfind(disk_.path().string(), 0) == 0);
  }

  // The context points at host_ and must not outlive the fixture. The game folder lies directly
  // under scratch_, while the cache and temp folders are on the small disk.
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

  // Matches the whole status text of a log event, not a part of it.
  bool logged(const std::string& line) const {
    for (const auto& e : host_.events()) {
      auto j = nlohmann::json::parse(e.payload);
      if (j["kind"] == "log" && j["statusMessage"] == line) return true;
    }
    return false;
  }

  // Files left in the transfer folders (their empty lock files aside).
  std::vector<fs::path> cached_files() const {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code, a cache folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : fs::recursive_directory_iterator(disk_.path() / "cache", ec)) {
      if (e.is_regular_file() && e.path().filename() != "transfer.lock") out.push_back(e.path());
    }
    return out;
  }

  // The dereference needs a value, which SetUp has asserted before any test body runs.
  fs::path downloads_dir() const { return *download::downloads_dir(); }

  testing::ScratchDir scratch_;
  testing::SmallDisk disk_{scratch_.path(), 64, 50};
  // Optional because they can only be set once the disk is known to be mounted and its folders
  // exist.
  std::optional<testing::ScopedEnv> cache_env_, local_env_, tmp_env_;
  testing::FakeHost host_;
  host::CancelToken token_;
  DownloadOptions options_;
};

TEST_F(DiskBoundsTest, FreeSpaceIsWhatThePlayerMayWrite) {
  // An archive that fits the volume's free space but not what a user may write.
  std::uint64_t size = disk_.available_bytes() + 4 * kMiB;
  // The test proves nothing unless the two counts differ enough: the archive is 4 MiB over what a
  // user may write, and with the 2 MiB reserve it must still fit the free bytes. A check that used
  // the free bytes would then let the download through.
  ASSERT_LT(size + options_.space_reserve, disk_.free_bytes());
  std::mt19937 gen(7);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  std::string zip = testing::one_file_zip(scratch_ / "src", "data.bin", data, {.stored = true});
  testing::ScriptedServer server([&](const HttpRequest& r, Connection& c) {
    if (r.method == "HEAD") {
      // The HEAD answer gives the full length, so the step can refuse before it asks for the body.
      // The count of zero GETs below rests on this.
      return c.send(testing::response_head(200, "OK", {{"Content-Length", std::to_string(zip.size())}}));
    }
    return testing::send_simple(c, 200, zip);
  });
  auto ctx = context(server.url("/a.zip"));
  auto result = download_archive_step(*ctx, options_);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(logged("Not enough free disk space for download/extract."));
  EXPECT_EQ(result.error().message,
            "Failed to download archive: Not enough free disk space for "
            "download/extract in " +
                ctx->work_dir->string() + ".");
  EXPECT_EQ(server.count("GET"), 0u);
  EXPECT_TRUE(cached_files().empty());
}

// One row per kind of body; name becomes the test's suffix and failure is compared in full, not as
// a prefix.
struct Flood {
  const char* name;
  std::uint64_t gzip_mib;  // 0: an endless chunked body
  bool noisy;
  const char* failure;  // after "Failed to download archive: "; {d} is the downloads folder
};

class BodyWithoutBound : public DiskBoundsTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(BodyWithoutBound, StopsAtTheDiskAndLeavesNothing) {
  const Flood& flood = GetParam();
  const bool gzip = flood.gzip_mib > 0;
  const std::string bomb = gzip ? testing::gzip_of(flood.gzip_mib, flood.noisy) : std::string();
  testing::ScriptedServer server([&](const HttpRequest& r, Connection& c) {
    std::vector<std::pair<std::string, std::string>> head;
    // The length given is that of the compressed bytes, so it says nothing about how much comes
    // out after inflating.
    if (gzip) head = {{"Content-Encoding", "gzip"}, {"Content-Length", std::to_string(bomb.size())}};
    if (r.method == "HEAD") return c.send(testing::response_head(200, "OK", head));
    if (gzip) return c.send(testing::response_head(200, "OK", head)) && c.send(bomb);
    head = {{"Transfer-Encoding", "chunked"}};
    if (!c.send(testing::response_head(200, "OK", head))) return false;
    // The chunk's size line is hexadecimal: 40000 stands for 0x40000, or 262144 bytes, and must
    // equal the length of the data that follows.
    const std::string chunk = "40000\r\n" + std::string(0x40000, 'z') + "\r\n";
    // No final zero-length chunk is sent, so the loop ends only when a send fails, as when the
    // client drops the connection.
    while (c.send(chunk)) {
    }
    return false;
  });
  // Taken before the run, as the yardstick for the space given back afterwards.
  const std::uint64_t before = disk_.available_bytes();
  auto ctx = context(server.url("/flood"));
  auto result = download_archive_step(*ctx, options_);
  ASSERT_FALSE(result.ok());
  std::string failure = flood.failure;
  if (auto at = failure.find("{d}"); at != std::string::npos)
    failure.replace(at, 3, downloads_dir().string());
  EXPECT_EQ(result.error().message, "Failed to download archive: " + failure);
  EXPECT_EQ(server.count("GET"), 1u) << "no passing failure: no retry";
  EXPECT_FALSE(logged("Download interrupted. Retrying source (attempt 1/3)."));
  EXPECT_TRUE(cached_files().empty());
  // Allows 1 MiB of difference, since folders and empty lock files may stay behind.
  EXPECT_GE(disk_.available_bytes() + kMiB, before);
}

INSTANTIATE_TEST_SUITE_P(Floods, BodyWithoutBound,
                         ::testing::Values(Flood{"endless_chunked", 0, false,
                                                 "Not enough free disk space for download/extract in {d}."},
                                           Flood{"gzip_inflating_past_the_disk", 128, true,
                                                 "Not enough free disk space for download/extract in {d}."},
                                           Flood{"gzip_bomb", 1024, false,
                                                 "Not enough free disk space for download/extract in {d}."}),
                         [](const ::testing::TestParamInfo<Flood>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace zr::download
#endif
