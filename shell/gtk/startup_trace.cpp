/*
 * Prints start-up marks to stderr, measured from the start of the process. The kernel's start time
 * and the boot clock count from the same zero, so their difference is the process's age. The
 * switch and the start time are read once and kept.
 */
#include "shell/gtk/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zr::shell::gtk {

namespace {

// Seconds since boot at which this process started; negative when unknown.
double process_start_seconds() {
  std::ifstream stat("/proc/self/stat");
  const std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close_paren = content.rfind(')');
  if (close_paren == std::string::npos) return -1;
  // The program name in parentheses may itself hold spaces or parentheses, so counting resumes
  // after the last one, at field 3. Field 22 is in clock ticks: 1234 at 100 per second gives
  // 12.34.
  std::istringstream rest(content.substr(close_paren + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) return std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return -1;
}

}  // namespace

void startup_mark(const char* what, const char* detail) {
  static const bool kEnabled = std::getenv("ZR_STARTUP_TRACE") != nullptr;
  if (!kEnabled) return;
  static const double kStart = process_start_seconds();
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const double ms =
      (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - kStart) * 1000.0;
  std::fprintf(stderr, "startup %8.1f ms  %s%s%s\n", ms, what, detail != nullptr ? " " : "",
               detail != nullptr ? detail : "");
}

}  // namespace zr::shell::gtk
