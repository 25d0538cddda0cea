/*
 * Reads a process's start time from /proc and pairs it with the pid. current_process() makes such
 * a pair; process_is_running() reads the time again and compares, so a reused pid does not match.
 */
#include "platform/process_identity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zr::platform {

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The command name (field 2) may hold blanks and parentheses: fields are
  // counted from the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  fields >> state;  // field 3
  if (state == "Z" || state == "X" || state == "x") return std::nullopt;
  std::string skip;
  // Skips the 18 fields 4 to 21; the next read is field 22, the start time in clock ticks after
  // boot.
  for (int field = 4; field < 22; ++field) fields >> skip;
  std::uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

ProcessIdentity current_process() {
  const pid_t pid = ::getpid();
  return ProcessIdentity{pid, process_start_time(pid).value_or(0)};
}

bool process_is_running(const ProcessIdentity& who) {
  const auto start = process_start_time(who.pid);
  return start && *start == who.start_time;
}

}  // namespace zr::platform
