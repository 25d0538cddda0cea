// Figures of the settings module's hot helpers: time stamps per second (every
// progress event and log line takes one), a folder-tree copy and count of a
// modpack-sized tree of small files, and one Java detection.
//   settings_files_bench [files]
// links: zr_settings
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/settings/file_ops.h"
#include "installer/settings/java_detect.h"
#include "installer/settings/timestamps.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Measured on the steady clock, so a change of the system time during a run cannot distort a
// figure.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void make_tree(const fs::path& root, int files) {
  const std::string body(4096, 'x');
  for (int i = 0; i < files; ++i) {
    // The remainder spreads the files over at most 50 folders: file 57 becomes dir7/file57.jar.
    const fs::path file = root / ("dir" + std::to_string(i % 50)) / ("file" + std::to_string(i) + ".jar");
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so each file is flushed before the
    // next one and before the copy is timed.
    std::ofstream(file, std::ios::binary) << body;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;

  const int stamps = 200000;
  auto start = Clock::now();
  std::size_t total = 0;
  // Adding up the sizes and printing the total keeps the results in use, so the loop cannot be
  // optimised away.
  for (int i = 0; i < stamps; ++i) total += zr::settings::timestamp_now().size();
  const double stamp_secs = seconds_since(start);
  std::printf("timestamp_now: %.0f per second (%zu bytes)\n", stamps / stamp_secs, total);

  // A writable array, because mkdtemp replaces the X characters in place.
  char templ[] = "/tmp/zr-settings-bench-XXXXXX";
  const fs::path root = ::mkdtemp(templ);
  make_tree(root / "src", files);

  // Restarted after the tree is written, so only the copy is timed.
  start = Clock::now();
  auto copied = zr::settings::copy_dir_recursive(root / "src", root / "dst");
  const double copy_secs = seconds_since(start);
  std::printf("copy_dir_recursive: %d files of 4 KiB in %.3f s (%.0f files/s)%s\n", files, copy_secs,
              files / copy_secs, copied.ok() ? "" : " FAILED");

  start = Clock::now();
  // Counts the copy, not the source, so it must follow copy_dir_recursive.
  const auto counted = zr::settings::count_files(root / "dst");
  std::printf("count_files: %llu files in %.3f s\n", static_cast<unsigned long long>(counted),
              seconds_since(start));

  start = Clock::now();
  const std::string java = zr::settings::detect_java("");
  std::printf("detect_java: %.3f s (%s)\n", seconds_since(start), java.empty() ? "none" : java.c_str());

  std::error_code ec;
  fs::remove_all(root, ec);
  // The exit code reflects the copy alone; a failed clean-up only fills ec, and finding no Java is
  // just printed.
  return copied.ok() ? 0 : 1;
}
