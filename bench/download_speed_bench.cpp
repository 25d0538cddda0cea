// The speed estimate of the download step's events against loopback sources of
// known pace, 10 s each at 2 MiB/s: steady, and in bursts every 100, 250 and
// 500 ms. Prints, from the second second on, the worst rate error and the worst
// error of the time left (relative, and in seconds).
// links: zr_download zr_engine zr_settings zr_records zr_zip zr_platform zr_host zr_base
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

#include "installer/download/download_step.h"
#include "installer/run/run_context.h"
#include "tests/download/paced_source.h"
#include "tests/zip/fixture_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = 2.0 * 1024 * 1024;

int measure(const char* name, zr::testing::Pace pace, const std::string& body) {
  zr::testing::PacedSource source(body, pace);
  char pattern[] = "/tmp/zr-speed-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path dir(pattern);
  zr::testing::TimedHost host;
  zr::host::CancelToken token;
  zr::records::InstallerSettings settings;
  settings.minecraft_dir = (dir / "game").string();
  settings.modpack_url = source.url();
  settings.download_timeout = 60;
  fs::create_directories(dir / "game");
  int rc = 0;
  {
    zr::run::RunContext ctx(
        {.settings = settings, .host = &host, .cancel_token = token, .log_path = dir / "game" / "run.log"});
    auto result = zr::download::download_archive_step(ctx);
    const auto finished = result.ok() ? source.wait_finished() : source.finished();
    if (!result.ok() || !finished) {
      std::printf("%-10s failed: %s\n", name, result.ok() ? "no end" : result.error().message.c_str());
      rc = 1;
    } else {
      const auto e = zr::testing::speed_errors(host.timed(), source.rate(), *finished);
      std::printf(
          "%-10s events %3zu, with estimate %3zu; rate err median %5.1f %%; ETA err median %5.1f %% "
          "(worst %.2f s)\n",
          name, e.events, e.estimated, e.rate * 100, e.eta * 100, e.eta_seconds);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}

int run_all() {
  std::mt19937 gen(3);
  std::string data(static_cast<std::size_t>(kRate * 10), '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  const std::string body = zr::testing::write_fixture_zip({{.name = "data.bin", .data = data, .method = 0}});
  int rc = 0;
  rc |= measure("steady", {.bytes_per_second = kRate}, body);
  rc |= measure("burst 100", {.bytes_per_second = kRate, .burst_every = 100ms}, body);
  rc |= measure("burst 250", {.bytes_per_second = kRate, .burst_every = 250ms}, body);
  rc |= measure("burst 500", {.bytes_per_second = kRate, .burst_every = 500ms}, body);
  return rc;
}

}  // namespace

int main() {
  try {
    return run_all();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "download_speed_bench: %s\n", e.what());
  } catch (...) {
    std::fputs("download_speed_bench: an unknown exception ended the run\n", stderr);
  }
  return 1;
}
