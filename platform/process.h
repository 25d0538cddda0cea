#pragma once
// Child processes, started from an argument vector (never a shell string). On
// Windows the vector becomes a command line quoted for the C runtime's parser.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zr::platform {

struct ExitStatus {
  int code = 0;    // the exit code, when the child exited
  int signal = 0;  // the signal that ended it, else 0
  bool success() const { return signal == 0 && code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

struct ProcessOptions {
  std::filesystem::path working_dir;  // empty: the caller's
  // Collect the child's stdout and stderr (merged) for output(); otherwise they
  // go where the caller's go. stdin is always the null device. Such a child is
  // one of our own queries: it and whatever it starts end with this object
  // (on Windows in a job of its own that also ends with our process; on POSIX
  // in a process group of its own).
  bool capture_output = false;
  // Send the child's stdout and stderr to the null device (ignored with capture_output).
  bool discard_output = false;
  // Send stderr to the null device, also while stdout is captured.
  bool discard_stderr = false;
  // Descriptors of the caller that the child keeps under the same number
  // (everything else opened with O_CLOEXEC stays private). POSIX only: a
  // Windows child inherits its three standard handles and nothing else.
  std::vector<int> inherited_fds;
  // Variables set (a value) or removed (none) in the child's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Start the child in a session of its own (programs that outlive us); on
  // Windows detached from our console. Other Windows children open no window.
  bool new_session = false;
  // Windows: a program whose manifest asks for administrator rights (an
  // installer) is started through the system's elevation prompt instead of
  // failing; it then shares neither our standard handles nor the
  // environment changes above. Ignored elsewhere.
  bool elevate_when_required = false;
};

// Owns one running child. Destroying it while the child runs kills and reaps it,
// unless detach() was called.
class ChildProcess {
 public:
  // argv[0] without a slash (on Windows also without '\\' or ':') is looked up
  // on PATH (find_executable). A Windows batch file (.bat, .cmd) runs through
  // cmd.exe on a line quoted for cmd; an argument that cmd would still read as
  // its own (a quote, %, !, a line break) makes the start fail.
  static Result<ChildProcess> start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
#ifdef _WIN32
  // Starts the program at the full path argv[0] through the elevation prompt
  // (ShellExecuteEx "runas"); a player who declines it gives an error. Only
  // the working folder of `options` applies.
  static Result<ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                             const ProcessOptions& options = {});
#endif

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // The exit status when the child has ended, without blocking; none while it runs.
  Result<std::optional<ExitStatus>> poll();
  // Waits up to `timeout` for the end; none when it still runs then.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);
  // Waits for the end.
  Result<ExitStatus> wait();
  // Ends the child (SIGKILL, or TerminateProcess with exit code 1); no error
  // when it has already ended.
  Status kill();
  // Gives up ownership: a background thread reaps the child when it ends (on
  // Windows the handles are closed; no process is left behind to reap).
  void detach();

  // What the child wrote so far (capture_output only); the rest arrives while
  // waiting or polling, and all of it once wait() has answered.
  const std::string& output() const { return output_; }

 private:
  ChildProcess() = default;
  void drain_output(int timeout_ms);
  void close_fds();

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int pid_fd_ = -1;
  // Windows: the job object holding a query child and its children; POSIX:
  // the process group id of one. -1: none.
  int group_ = -1;
  std::optional<ExitStatus> status_;
  std::string output_;
};

struct ProgramRun {
  ExitStatus status;
  std::string output;  // stdout and stderr, merged
};

// Starts argv with its output captured and waits for it.
Result<ProgramRun> run_and_capture(const std::vector<std::string>& argv, ProcessOptions options = {});

// The same with a time limit: a child still running then is killed and reaped,
// and the run fails with "<program> did not finish within <n> ms.".
Result<ProgramRun> run_and_capture(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                                   ProcessOptions options = {});

// Starts argv in a session of its own and lets it run on; a background thread
// reaps it when it ends, so it never stays behind as a zombie. Answers its pid.
Result<pid_t> start_detached(const std::vector<std::string>& argv, ProcessOptions options = {});

}  // namespace zr::platform
