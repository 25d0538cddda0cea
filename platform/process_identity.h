#pragma once
// Who a process is across time: its id and the moment it started, so a
// recorded owner can be told apart from a later process that got the same id.
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace zr::platform {

struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot
  bool operator==(const ProcessIdentity&) const = default;
};

// This process.
ProcessIdentity current_process();

// The start time of a running process; none when there is no such process or
// it has already ended (a zombie counts as ended).
std::optional<std::uint64_t> process_start_time(pid_t pid);

// True while the process `who` names still runs (same id, same start time).
bool process_is_running(const ProcessIdentity& who);

}  // namespace zr::platform
