/*
 * Starts child processes with posix_spawn, collects their output and reaps them. start() turns the
 * options into spawn attributes, file actions and an environment, then stores the pid, the pipe's
 * read end and a pidfd in a ChildProcess. poll() and wait() both go through wait_for(), which
 * watches pidfd and pipe together and decodes the status. Once status_ is set the pid has been
 * reaped and may name another process, so kill(), detach() and the destructor look at status_
 * first.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "base/text.h"
#include "platform/exec_lookup.h"

extern char** environ;

namespace zr::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Polling step when the kernel offers no pidfd to wait on.
constexpr int kFallbackPollMs = 10;

// A child ended by a signal gets the shell's code: SIGKILL (9) gives signal 9 and code 137.
ExitStatus decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
    status.code = 128 + status.signal;
  }
  return status;
}

// `vars` holds the values, `order` the sequence in which names were first seen. A removed name
// stays in `order` and is passed over at the end because the map lacks it. If the inherited block
// names a variable twice, the first value counts.
std::vector<std::string> child_environment(const ProcessOptions& options) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(text.substr(0, eq));
    if (vars.emplace(name, std::string(text.substr(eq + 1))).second) order.push_back(name);
  }
  for (const auto& [name, value] : options.environment) {
    if (!value) {
      vars.erase(name);
      continue;
    }
    if (vars.insert_or_assign(name, *value).second) order.push_back(name);
  }
  std::vector<std::string> out;
  for (const auto& name : order) {
    auto it = vars.find(name);
    if (it != vars.end()) out.push_back(name + "=" + it->second);
  }
  return out;
}

// Frees the spawn attributes and file actions on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  // Set only after the matching init succeeded, since destroying an object that was never
  // initialised is undefined.
  bool have_actions = false;
  bool have_attr = false;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }
};

// A pidfd turns readable when its process ends, so one poll can wait for the end and for output at
// once. With -1, wait_for() falls back to steps of at most 10 ms.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                         const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return fail(base::os_error_text(ENOENT));
  std::filesystem::path program(argv[0]);
  if (argv[0].find('/') == std::string::npos) {
    auto found = find_executable(argv[0]);
    if (!found) return fail(base::os_error_text(ENOENT));
    program = *found;
  }
  // The child changes folder before it executes: resolve a relative program
  // against the caller's folder, where it was meant.
  if (program.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(program, ec);
    if (!ec) program = absolute;
  }

  SpawnSetup setup;
  if (int err = posix_spawn_file_actions_init(&setup.actions); err != 0)
    return fail(base::os_error_text(err));
  setup.have_actions = true;
  if (int err = posix_spawnattr_init(&setup.attr); err != 0) return fail(base::os_error_text(err));
  setup.have_attr = true;

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  // A query child leads a process group of its own, which ends with it.
  const bool own_group = options.capture_output && !options.new_session;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means the child's own pid becomes the group id, which is why group_ takes the pid
    // below.
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  posix_spawnattr_setflags(&setup.attr, flags);
  // Blocked and ignored signals both survive exec: the empty mask unblocks everything, and the set
  // after it restores the default action of four signals.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);

  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int pipe_fds[2] = {-1, -1};
  if (options.capture_output) {
    // Close-on-exec drops both original ends in the child; the dup2 copies on stdout and stderr
    // stay open.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(base::os_error_text(errno));
    posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], STDERR_FILENO);
  } else if (options.discard_output) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // File actions run in the order added, so this replaces the stderr set above and leaves stdout
  // as it was.
  if (options.discard_stderr) {
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // dup2 onto the same number clears close-on-exec in the child only.
  for (int fd : options.inherited_fds) posix_spawn_file_actions_adddup2(&setup.actions, fd, fd);
  if (!options.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir.c_str());
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, args.data(), envp.data());
  // The caller's copy of the write end must go, or read() would never report the end of the
  // output.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (err != 0) {
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    return fail(base::os_error_text(err));
  }
  ChildProcess child;
  child.pid_ = pid;
  child.group_ = own_group ? pid : -1;
  child.output_fd_ = pipe_fds[0];
  child.pid_fd_ = open_pidfd(pid);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      pid_fd_(std::exchange(other.pid_fd_, -1)),
      group_(std::exchange(other.group_, -1)),
      status_(other.status_),
      output_(std::move(other.output_)) {}

// Can block: a child still running here is killed and reaped when `old` leaves the block.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));  // ends the child this object owned
    pid_ = std::exchange(other.pid_, -1);
    output_fd_ = std::exchange(other.output_fd_, -1);
    pid_fd_ = std::exchange(other.pid_fd_, -1);
    group_ = std::exchange(other.group_, -1);
    status_ = other.status_;
    output_ = std::move(other.output_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    // The group first: while the child is not reaped its id names no one else.
    if (group_ > 0) ::kill(-group_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  close_fds();
}

void ChildProcess::close_fds() {
  if (output_fd_ >= 0) ::close(std::exchange(output_fd_, -1));
  if (pid_fd_ >= 0) ::close(std::exchange(pid_fd_, -1));
}

// Waits up to `timeout_ms` for the first data, then reads on only while more is ready, so a quiet
// pipe does not hold it up. End of file or a real read error closes the pipe; EAGAIN keeps it
// open.
void ChildProcess::drain_output(int timeout_ms) {
  if (output_fd_ < 0) return;
  pollfd fds{output_fd_, POLLIN, 0};
  int ready = ::poll(&fds, 1, timeout_ms);
  while (ready > 0) {
    char buffer[16384];
    const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) ::close(std::exchange(output_fd_, -1));
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    fds.revents = 0;
    ready = ::poll(&fds, 1, 0);
  }
}

Result<std::optional<ExitStatus>> ChildProcess::poll() { return wait_for(std::chrono::milliseconds(0)); }

// Asks waitpid before looking at the deadline, so a timeout of 0 still finds a child that has
// ended; poll() relies on this.
Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  // The status can be collected from the kernel only once; later calls get the stored one.
  if (status_) return std::optional<ExitStatus>(*status_);
  if (pid_ <= 0) return fail(base::os_error_text(ECHILD));
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int raw = 0;
    const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got < 0 && errno != EINTR) return fail(base::os_error_text(errno));
    if (got == pid_) {
      status_ = decode(raw);
      // Whatever the child wrote is in the pipe now; a grandchild that keeps
      // the pipe open must not hold us up.
      if (output_fd_ >= 0) {
        ::fcntl(output_fd_, F_SETFL, ::fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
        drain_output(0);
        if (output_fd_ >= 0) ::close(std::exchange(output_fd_, -1));
      }
      return std::optional<ExitStatus>(*status_);
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      drain_output(0);
      return std::optional<ExitStatus>();
    }
    // The cast rounds down; the added 1 keeps a rest below a millisecond from becoming a timeout
    // of 0 and a busy loop. With 2500 ms left, 2501 is capped to 1000, or to 10 without a pidfd.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    int step = static_cast<int>(std::min<long long>(left, 1000));
    if (pid_fd_ < 0) step = std::min(step, kFallbackPollMs);
    pollfd fds[2];
    nfds_t count = 0;
    if (pid_fd_ >= 0) fds[count++] = pollfd{pid_fd_, POLLIN, 0};
    if (output_fd_ >= 0) fds[count++] = pollfd{output_fd_, POLLIN, 0};
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    } else if (::poll(fds, count, step) > 0) {
      drain_output(0);
    }
  }
}

Result<ExitStatus> ChildProcess::wait() {
  while (true) {
    // An hour at a time: a huge timeout such as milliseconds::max() would overflow the deadline
    // sum.
    auto done = wait_for(std::chrono::hours(1));
    if (!done.ok()) return std::move(done).take_failure();
    const std::optional<ExitStatus> ended = done.value();
    if (ended) return *ended;
  }
}

// Only sends the signal; a later wait or the destructor reaps the child. ESRCH counts as already
// ended.
Status ChildProcess::kill() {
  if (status_ || pid_ <= 0) return {};
  if (group_ > 0) ::kill(-group_, SIGKILL);
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return fail(base::os_error_text(errno));
  return {};
}

void ChildProcess::detach() {
  close_fds();
  if (pid_ > 0 && !status_) {
    // The thread gets a copy of the pid, as this object may be gone before the child ends.
    const pid_t pid = pid_;
    std::thread([pid] {
      int raw = 0;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
}

Result<pid_t> start_detached(const std::vector<std::string>& argv, ProcessOptions options) {
  options.new_session = true;
  // Nobody reads a pipe after detach(), and a child writing to one without a reader would get
  // SIGPIPE.
  options.capture_output = false;
  auto child = ChildProcess::start(argv, options);
  if (!child.ok()) return std::move(child).take_failure();
  const pid_t pid = child->pid();
  child->detach();
  return pid;
}

}  // namespace zr::platform
