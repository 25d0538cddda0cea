#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zr::testing::ScratchDir;

TEST(Process, CapturesOutputAndExitCode) {
  auto run = run_and_capture({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->status.code, 3);
  EXPECT_FALSE(run->status.success());
  EXPECT_EQ(run->output, "out\nerr\n");
}

TEST(Process, ArgumentsTravelUnchangedWithoutAShell) {
  auto run = run_and_capture({"printf", "%s|", "a b", "$HOME", "*", ""});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, "a b|$HOME|*||");
}

TEST(Process, WorkingDirectoryEnvironmentAndStdin) {
  ScratchDir dir;
  ProcessOptions options;
  options.working_dir = dir.path();
  options.environment = {{"ZR_CHILD_VAR", std::string("set")}, {"HOME", std::nullopt}};
  auto run =
      run_and_capture({"/bin/sh", "-c", "pwd; echo \"$ZR_CHILD_VAR\"; echo \"${HOME-unset}\"; cat"}, options);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, fs::canonical(dir.path()).string() + "\nset\nunset\n");
}

TEST(Process, RelativeProgramIsResolvedBeforeTheFolderChange) {
  ScratchDir dir;
  zr::testing::write_file(dir / "tool.sh", "#!/bin/sh\npwd\n");
  fs::permissions(dir / "tool.sh", fs::perms::owner_all);
  fs::create_directory(dir / "work");
  const auto old = fs::current_path();
  fs::current_path(dir.path());
  ProcessOptions options;
  options.working_dir = dir / "work";
  auto run = run_and_capture({"./tool.sh"}, options);
  fs::current_path(old);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, fs::canonical(dir / "work").string() + "\n");
}

TEST(Process, MissingProgramAndMissingFolderFail) {
  auto missing = ChildProcess::start({"zr-no-such-program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(ChildProcess::start({"/nonexistent/prog"}).ok());
  EXPECT_FALSE(ChildProcess::start({}).ok());
  ProcessOptions options;
  options.working_dir = "/nonexistent/folder";
  EXPECT_FALSE(ChildProcess::start({"/bin/true"}, options).ok());
}

TEST(Process, PollKillAndWait) {
  auto child = ChildProcess::start({"sleep", "1000"});
  ASSERT_TRUE(child.ok()) << child.error();
  auto running = child->poll();
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(*running);
  auto still = child->wait_for(1ms);
  ASSERT_TRUE(still.ok());
  EXPECT_FALSE(*still);
  ASSERT_TRUE(child->kill().ok());
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(child->kill().ok());  // already ended: no error
  auto again = child->poll();
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_EQ(**again, *status);
}

TEST(Process, LargeOutputDoesNotBlockTheChild) {
  auto run = run_and_capture({"/bin/sh", "-c", "head -c 3000000 /dev/zero"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  EXPECT_EQ(run->output.size(), 3000000u);
}

// A grandchild that keeps the output pipe open must not hold up the wait.
TEST(Process, WaitEndsWhenTheChildEndsDespiteGrandchild) {
  auto run = run_and_capture({"/bin/sh", "-c", "sleep 1000 & echo $!"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  const pid_t grandchild = std::stoi(run->output);
  EXPECT_EQ(::kill(grandchild, SIGKILL), 0);
}

TEST(Process, InheritedDescriptorReachesTheChild) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ProcessOptions options;
  options.inherited_fds = {fds[1]};
  auto child = ChildProcess::start({"/bin/sh", "-c", "echo through >&" + std::to_string(fds[1])}, options);
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(child->wait().ok());
  ::close(fds[1]);
  char buffer[64] = {};
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through\n");
}

TEST(Process, PrivateDescriptorsStayPrivate) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  auto run = run_and_capture(
      {"/bin/sh", "-c", "echo x 2>/dev/null >&" + std::to_string(fds[1]) + " || echo closed"});
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->output, "closed\n");
}

TEST(Process, DestroyingARunningChildEndsIt) {
  pid_t pid = -1;
  {
    auto child = ChildProcess::start({"sleep", "1000"});
    ASSERT_TRUE(child.ok());
    pid = child->pid();
  }
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped: the pid is gone
}

TEST(Process, MovedChildKeepsOwnership) {
  auto child = ChildProcess::start({"/bin/sh", "-c", "exit 7"});
  ASSERT_TRUE(child.ok());
  ChildProcess moved = std::move(child.value());
  auto status = moved.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 7);
}

TEST(Process, DetachedStartOfMissingProgramFails) {
  EXPECT_FALSE(start_detached({"zr-no-such-program"}).ok());
  EXPECT_TRUE(start_detached({"/bin/true"}).ok());
}

// A detached child that ends is reaped in the background: no zombie stays.
TEST(Process, DetachedChildIsReapedWhenItEnds) {
  ScratchDir dir;
  const fs::path go = dir / "go";
  auto pid = start_detached({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", go.string()});
  ASSERT_TRUE(pid.ok()) << pid.error();
  const fs::path proc = "/proc/" + std::to_string(*pid);
  EXPECT_TRUE(fs::exists(proc));
  zr::testing::write_file(go, "");
  for (int i = 0; i < 1000 && fs::exists(proc); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(proc)) << "the ended child stays as a zombie";
}

TEST(Process, StreamsToTheNullDevice) {
  struct Case {
    bool capture, discard_output, discard_stderr;
    const char* captured;
  };
  const Case cases[] = {
      {true, false, true, "out\n"},
      {true, true, false, "out\nerr\n"},  // capturing wins over discarding
  };
  for (const auto& c : cases) {
    ProcessOptions options;
    options.capture_output = c.capture;
    options.discard_output = c.discard_output;
    options.discard_stderr = c.discard_stderr;
    auto child = ChildProcess::start({"/bin/sh", "-c", "echo out; echo err >&2"}, options);
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(child->wait().ok());
    EXPECT_EQ(child->output(), c.captured);
  }
  // Discarded output reaches nobody: the child's stdout and stderr are /dev/null.
  ProcessOptions options;
  options.discard_output = true;
  auto child = ChildProcess::start({"sleep", "1000"}, options);
  ASSERT_TRUE(child.ok()) << child.error();
  const fs::path fds = "/proc/" + std::to_string(child->pid()) + "/fd";
  EXPECT_EQ(fs::read_symlink(fds / "1"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(fds / "2"), "/dev/null");
}

TEST(Process, TimeLimitKillsAndFails) {
  auto quick = run_and_capture({"/bin/sh", "-c", "echo fine"}, 10s);
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(quick->output, "fine\n");
  ScratchDir dir;
  auto slow =
      run_and_capture({"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 1000", (dir / "pid").string()}, 300ms);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(), "/bin/sh did not finish within 300 ms.");
  const std::string pid = zr::testing::read_file(dir / "pid");
  EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.size() - 1))) << "killed and reaped";
}

}  // namespace
}  // namespace zr::platform
