// Figures of the native window: time from start to the first painted page and
// the resident memory of the window's processes under Xvfb (a few starts),
// and the sizes of the program binary and of the brotli asset table.
//   window_startup_bench [path of ziduravadurer-setup-smoke] [starts]
// links: zr_config nlohmann_json::nlohmann_json
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "config/asset_table.h"

namespace fs = std::filesystem;

namespace {

fs::path default_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "shell" / "gtk" / "ziduravadurer-setup-smoke";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = argc > 1 && argv[1][0] != 0 ? fs::path(argv[1]) : default_program();
  const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  std::size_t stored = 0, served = 0;
  for (const auto& entry : zr::config::builtin_asset_table()) {
    stored += entry.brotli.size();
    served += entry.served_size;
  }
  std::printf("asset table: %zu entries, %zu bytes stored (brotli), %zu bytes served\n",
              zr::config::builtin_asset_table().size(), stored, served);

  std::error_code ec;
  const auto binary = fs::file_size(program, ec);
  if (ec) {
    std::printf("program binary: %s not built\n", program.c_str());
    return 0;
  }
  std::printf("program binary: %ju bytes (%s)\n", static_cast<std::uintmax_t>(binary), program.c_str());

  const fs::path scratch = fs::temp_directory_path() / ("zr-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "game", ec);
  const fs::path stripped = scratch / "stripped";
  const std::string strip = "strip -o " + stripped.string() + " " + program.string() + " 2>/dev/null";
  if (std::system(strip.c_str()) == 0) {
    std::printf("program binary stripped: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(stripped, ec)));
  }
  std::vector<double> paint, rss, shown, loaded, answered;
  for (int i = 0; i < starts; ++i) {
    const fs::path report = scratch / "report.json";
    fs::remove(report, ec);
    // Each start gets the same fresh-ish profile: the first start also creates
    // the website-data folder, later ones reuse it as a player's would.
    std::ostringstream cmd;
    cmd << "env HOME=" << scratch << " XDG_CONFIG_HOME=" << scratch / "config" << " XDG_DATA_HOME="
        << scratch / "data" << " XDG_CACHE_HOME=" << scratch / "cache"
        << " xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' " << program
        << " --shell-smoke-report=" << report << " --minecraft-dir " << scratch / "game"
        // sources on a closed loopback port: no network wait in the figures
        << " --version-url http://127.0.0.1:9/version.txt --archive-url http://127.0.0.1:9/archive.zip"
        << " >/dev/null 2>&1";
    const int rc = std::system(cmd.str().c_str());
    std::ifstream in(report);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (rc != 0 || !json.is_object() || !json.contains("msToFirstPaint")) {
      std::printf("start %d failed (exit %d)\n", i + 1, rc);
      continue;
    }
    paint.push_back(json["msToFirstPaint"].get<double>());
    rss.push_back(json["rssKib"].get<double>() / 1024.0);
    shown.push_back(json["milestones"].value("windowShown", 0.0));
    loaded.push_back(json["milestones"].value("loadFinished", 0.0));
    answered.push_back(json.value("msToLaunchOptions", 0.0));
    std::printf("start %d: first painted page %.0f ms (window shown %.0f ms, page loaded %.0f ms, "
                "launch options shown %.0f ms), resident memory %.1f MiB\n",
                i + 1, paint.back(), shown.back(), loaded.back(), answered.back(), rss.back());
  }
  fs::remove_all(scratch, ec);
  if (!paint.empty()) {
    std::printf("median of %zu starts: first painted page %.0f ms, launch options shown %.0f ms, "
                "resident memory %.1f MiB\n",
                paint.size(), median(paint), median(answered), median(rss));
  }
  return 0;
}
