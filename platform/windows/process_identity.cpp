#include "platform/process_identity.h"

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

std::optional<std::uint64_t> creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace

// On Windows the start time is the process's creation time (100 ns units since 1601).
std::optional<std::uint64_t> process_start_time(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  win::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process.valid()) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process.h, &code)) return std::nullopt;
  // An ended process whose handle someone still holds keeps its id: it counts as ended.
  if (code != STILL_ACTIVE) return std::nullopt;
  return creation_time(process.h);
}

ProcessIdentity current_process() {
  return ProcessIdentity{static_cast<pid_t>(GetCurrentProcessId()),
                         creation_time(GetCurrentProcess()).value_or(0)};
}

bool process_is_running(const ProcessIdentity& who) {
  const auto start = process_start_time(who.pid);
  return start && *start == who.start_time;
}

}  // namespace zr::platform
