/*
 * Starts real child processes and checks what comes back: exit status, captured text, the folder,
 * environment and descriptors the child saw, and what is left running afterwards. The POSIX cases
 * drive ordinary tools such as sh and sleep and look at pids through kill or /proc; the Windows
 * cases mostly start the test program again, with a role variable in its environment that tells it
 * how to behave. Cases use run_and_capture for a whole run in one call, or a ChildProcess that
 * they poll, kill and wait for step by step. A failed start or an exceeded time limit comes back
 * as an error result, so ok() is asserted before a value is read.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <fstream>
#include <thread>

#include "base/text.h"
#include "platform/process_identity.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zr::testing::ScratchDir;

#ifndef _WIN32
TEST(Process, CapturesOutputAndExitCode) {
  auto run = run_and_capture({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run.ok()) << run.error();
  // A child that ran and exited with 3 is still an ok() result; only its status says that it
  // failed.
  EXPECT_EQ(run->status.code, 3);
  EXPECT_FALSE(run->status.success());
  // One exact string for both streams: stderr shares the capture with stdout, in the order
  // written.
  EXPECT_EQ(run->output, "out\nerr\n");
}

TEST(Process, ArgumentsTravelUnchangedWithoutAShell) {
  // printf repeats its format for each further argument, so each one comes back followed by a bar.
  // A shell would have expanded $HOME and *, and the empty last argument shows as the second of
  // the two closing bars.
  auto run = run_and_capture({"printf", "%s|", "a b", "$HOME", "*", ""});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, "a b|$HOME|*||");
}

TEST(Process, WorkingDirectoryEnvironmentAndStdin) {
  ScratchDir dir;
  ProcessOptions options;
  options.working_dir = dir.path();
  // A value sets the variable and nullopt removes it. The script's ${HOME-unset} prints "unset"
  // only if HOME is absent; an empty HOME would give a blank line.
  options.environment = {{"ZR_CHILD_VAR", std::string("set")}, {"HOME", std::nullopt}};
  // The closing cat reads stdin to its end, so the run finishes, with nothing added to the output,
  // only if the child's stdin is at its end from the start.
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
  // tool.sh lies in the scratch folder and not in "work", so "./tool.sh" is found only when it is
  // resolved against the parent's folder. The printed folder then shows that the script still ran
  // in "work".
  auto run = run_and_capture({"./tool.sh"}, options);
  // Restored before the assertion, because a failing ASSERT returns at once and would leave later
  // tests in a scratch folder that is gone.
  fs::current_path(old);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, fs::canonical(dir / "work").string() + "\n");
}

TEST(Process, MissingProgramAndMissingFolderFail) {
  auto missing = ChildProcess::start({"zr-no-such-program"});
  ASSERT_FALSE(missing.ok());
  // The failed lookup is reported by start itself and not as the exit code of a child that began
  // and gave up.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(ChildProcess::start({"/nonexistent/prog"}).ok());
  EXPECT_FALSE(ChildProcess::start({}).ok());
  ProcessOptions options;
  options.working_dir = "/nonexistent/folder";
  // /bin/true needs no arguments and would start, which leaves the folder as the reason for the
  // failure.
  EXPECT_FALSE(ChildProcess::start({"/bin/true"}, options).ok());
}

TEST(Process, PollKillAndWait) {
  auto child = ChildProcess::start({"sleep", "1000"});
  ASSERT_TRUE(child.ok()) << child.error();
  auto running = child->poll();
  ASSERT_TRUE(running.ok());
  // There are two layers here: ok() says that the query worked, and the optional inside stays
  // empty while the child runs. That is why the ended child is read with **again below.
  EXPECT_FALSE(*running);
  auto still = child->wait_for(1ms);
  ASSERT_TRUE(still.ok());
  EXPECT_FALSE(*still);
  ASSERT_TRUE(child->kill().ok());
  // kill only sends the signal; the wait collects the status that names it.
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(child->kill().ok());  // already ended: no error
  auto again = child->poll();
  ASSERT_TRUE(again.ok() && *again);
  // Asking again after the wait gives the same status, so an ended child can be polled repeatedly.
  EXPECT_EQ(**again, *status);
}

TEST(Process, LargeOutputDoesNotBlockTheChild) {
  // Far more than a pipe holds (64 KiB by default on Linux): head would block in its write unless
  // the parent reads while it waits.
  auto run = run_and_capture({"/bin/sh", "-c", "head -c 3000000 /dev/zero"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  EXPECT_EQ(run->output.size(), 3000000u);
}

// A grandchild that keeps the output pipe open must not hold up the wait.
TEST(Process, WaitEndsWhenTheChildEndsDespiteGrandchild) {
  // The background sleep inherits the shell's stdout, so the pipe does not reach its end for 1000
  // seconds. $! prints the pid of that sleep.
  auto run = run_and_capture({"/bin/sh", "-c", "sleep 1000 & echo $!"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  const pid_t grandchild = std::stoi(run->output);
  // A result of 0 shows that the grandchild still existed when the run returned, and the signal
  // clears it away.
  EXPECT_EQ(::kill(grandchild, SIGKILL), 0);
}

TEST(Process, InheritedDescriptorReachesTheChild) {
  int fds[2];
  // O_CLOEXEC closes both ends when a program is executed, so the child has fds[1] only because
  // inherited_fds names it.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ProcessOptions options;
  options.inherited_fds = {fds[1]};
  // The script writes to the parent's descriptor number, so the descriptor must keep that number
  // in the child.
  auto child = ChildProcess::start({"/bin/sh", "-c", "echo through >&" + std::to_string(fds[1])}, options);
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(child->wait().ok());
  ::close(fds[1]);
  char buffer[64] = {};
  // The parent's write end is closed before this read. Were it open, a child that wrote nothing
  // would leave the read waiting for ever instead of returning 0.
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  // read gives -1 on failure, which must not become a huge length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through\n");
}

TEST(Process, PrivateDescriptorsStayPrivate) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Redirecting to a descriptor that is not open makes echo fail, and the || branch prints
  // "closed". stderr is silenced first, since the shell's complaint would otherwise land in the
  // capture.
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
    // Copied out because the child object is destroyed at the end of this block, and the check
    // needs the pid afterwards.
    pid = child->pid();
  }
  // Signal 0 delivers nothing and only asks whether the pid exists. A zombie would still be found,
  // so -1 needs the child to be reaped as well as killed.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped: the pid is gone
}

// A query's child that is ended takes what it started with it.
TEST(Process, EndingAQueryEndsWhatItStarted) {
  ProcessOptions options;
  options.capture_output = true;
  // exec turns the shell into a second sleep, so child and grandchild would each run for 1000
  // seconds if nothing ended them.
  auto child = ChildProcess::start({"/bin/sh", "-c", "sleep 1000 & echo $!; exec sleep 1000"}, options);
  ASSERT_TRUE(child.ok()) << child.error();
  while (child->output().find('\n') == std::string::npos) ASSERT_TRUE(child->wait_for(10ms).ok());
  // The loop above went on until a newline arrived, so this is the whole pid and not just its
  // first digits.
  const pid_t grandchild = std::stoi(child->output());
  ASSERT_TRUE(child->kill().ok());
  ASSERT_TRUE(child->wait().ok());
  // Ended: gone, or a zombie waiting for whoever adopted it.
  auto running = [&] {
    // The line begins like "4321 (sleep) S", so three reads reach the state. If the process is
    // gone, the file does not open, the reads fail and the answer is false.
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z";
  };
  while (running()) std::this_thread::sleep_for(10ms);
}

TEST(Process, MovedChildKeepsOwnership) {
  auto child = ChildProcess::start({"/bin/sh", "-c", "exit 7"});
  ASSERT_TRUE(child.ok());
  // Exit code 7 has to arrive through the new object, while the moved-from child stays in scope
  // and is still destroyed at the end of the test.
  ChildProcess moved = std::move(child.value());
  auto status = moved.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 7);
}

TEST(Process, DetachedStartOfMissingProgramFails) {
  // Nobody waits for a detached child, so the start itself has to report that the program is
  // missing.
  EXPECT_FALSE(start_detached({"zr-no-such-program"}).ok());
  EXPECT_TRUE(start_detached({"/bin/true"}).ok());
}

// A detached child that ends is reaped in the background: no zombie stays.
TEST(Process, DetachedChildIsReapedWhenItEnds) {
  ScratchDir dir;
  const fs::path go = dir / "go";
  // With sh -c the first argument after the script becomes $0, here the path of "go". The shell
  // therefore lives until the test creates that file.
  auto pid = start_detached({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", go.string()});
  ASSERT_TRUE(pid.ok()) << pid.error();
  const fs::path proc = "/proc/" + std::to_string(*pid);
  // Shows that the entry is there while the child runs; without this the final check could pass
  // for a pid that never had one.
  EXPECT_TRUE(fs::exists(proc));
  zr::testing::write_file(go, "");
  // Waits at most 1000 times 10 ms, about 10 seconds. A zombie keeps its /proc entry, so only
  // reaping makes it vanish.
  for (int i = 0; i < 1000 && fs::exists(proc); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(proc)) << "the ended child stays as a zombie";
}

TEST(Process, StreamsToTheNullDevice) {
  struct Case {
    bool capture, discard_output, discard_stderr;
    const char* captured;
  };
  // In the first row only stderr is dropped; in the second discard_output is set too, yet both
  // lines are captured.
  const Case cases[] = {
      {true, false, true, "out\n"}, {true, true, false, "out\nerr\n"},  // capturing wins over discarding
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
  // The child must still be running when its /proc entry is read. Only discard_output is set, and
  // descriptor 2 is expected to follow descriptor 1.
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
  // The shell stores its own pid in the file named by $0, and exec keeps that pid for the sleep,
  // so the file names the very process the limit has to end.
  auto slow =
      run_and_capture({"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 1000", (dir / "pid").string()}, 300ms);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(), "/bin/sh did not finish within 300 ms.");
  const std::string pid = zr::testing::read_file(dir / "pid");
  // Cuts the newline that echo wrote: "4321\n" becomes "4321".
  EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.size() - 1))) << "killed and reaped";
}

#else
// Windows: the test program itself is the child, in one of the shared roles
// of stand_in_programs.h.
std::string self() { return base::path_text(zr::testing::test_program()); }

// Takes the options by value and appends the role to the copy, so a caller can reuse its own
// options for another role.
ProcessOptions as_child(const char* role, ProcessOptions options = {}) {
  options.environment.push_back(zr::testing::role_start(role).variable);
  return options;
}

TEST(Process, WindowsArgumentsSurviveQuoting) {
  // These strain Windows command-line quoting: spaces, an empty argument, an inner quote, and
  // backslashes at the end or right before a quote, where they count as escapes. The last one is
  // not ASCII.
  const std::vector<std::string> args = {self(),          "a b",        "",
                                         "quote\"inside", "trailing\\", "back\\\\\"slash",
                                         "%PATH%",        "tab\there",  "\xC3\x84rger \xE6\x97\xA5"};
  auto run = run_and_capture(args, as_child("echo-arguments"));
  ASSERT_TRUE(run.ok()) << run.error();
  std::string expected;
  // Starts at 1 because args[0] is the program and is not echoed.
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "|";
  EXPECT_EQ(run->output, expected);
}

TEST(Process, WindowsExitCodeFolderEnvironmentAndStreams) {
  ScratchDir dir;
  const fs::path work = dir.path() / fs::path(L"Ordner \u00e4");
  fs::create_directories(work);
  auto exit_run = run_and_capture({self(), "7"}, as_child("exit"));
  ASSERT_TRUE(exit_run.ok()) << exit_run.error();
  EXPECT_EQ(exit_run->status.code, 7);
  ProcessOptions options;
  options.working_dir = work;
  options.environment = {{"ZR_CHILD_VAR", std::string("set")}, {"home", std::nullopt}};
  auto run = run_and_capture({self(), "ZR_CHILD_VAR", "HOME"}, as_child("echo-environment", options));
  ASSERT_TRUE(run.ok()) << run.error();
  // Variable names match whatever their case: "home" removed HOME.
  EXPECT_EQ(run->output, base::path_text(work) + "\nset\nunset\nerr\n");
  // The earlier as_child call changed only its copy, so the folder and variables are as before and
  // just the "err" line should go.
  options.discard_stderr = true;
  auto quiet = run_and_capture({self(), "ZR_CHILD_VAR", "HOME"}, as_child("echo-environment", options));
  ASSERT_TRUE(quiet.ok()) << quiet.error();
  EXPECT_EQ(quiet->output, base::path_text(work) + "\nset\nunset\n");
}

TEST(Process, WindowsLargeOutput) {
  auto run = run_and_capture({self(), "3000000"}, as_child("zeros"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output.size(), 3000000u);
}

TEST(Process, WindowsMissingProgramAndFolderFail) {
  auto missing = ChildProcess::start({"zr-no-such-program"});
  ASSERT_FALSE(missing.ok());
  // Only the code is compared, as Windows can give the message text in the system's language.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
  EXPECT_FALSE(ChildProcess::start({"C:\\nonexistent\\prog.exe"}).ok());
  EXPECT_FALSE(ChildProcess::start({}).ok());
  ProcessOptions options;
  options.working_dir = "C:\\nonexistent\\folder";
  EXPECT_FALSE(ChildProcess::start({self()}, as_child("exit", options)).ok());
}

TEST(Process, WindowsPollKillTimeLimitAndDestroy) {
  auto child = ChildProcess::start({self()}, as_child("sleep"));
  ASSERT_TRUE(child.ok()) << child.error();
  auto running = child->wait_for(1ms);
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(*running);
  const pid_t pid = child->pid();
  // The counterpart of the check after the destroyed child below: a running process does have a
  // start time, so an empty answer there means something.
  EXPECT_TRUE(process_start_time(pid).has_value());
  ASSERT_TRUE(child->kill().ok());
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->success());
  EXPECT_TRUE(child->kill().ok());

  auto slow = run_and_capture({self()}, 300ms, as_child("sleep"));
  ASSERT_FALSE(slow.ok());
  // A search, because the message begins with the program's path, which differs from machine to
  // machine.
  EXPECT_NE(slow.error().find("did not finish within 300 ms."), std::string::npos);

  pid_t destroyed = -1;
  {
    auto owned = ChildProcess::start({self()}, as_child("sleep"));
    ASSERT_TRUE(owned.ok());
    destroyed = owned->pid();
  }
  EXPECT_FALSE(process_start_time(destroyed).has_value());
  auto detached = start_detached({self()}, as_child("exit"));
  ASSERT_TRUE(detached.ok()) << detached.error();
}

// A batch file found on PATH runs through cmd.exe, and no argument adds a
// command: the batch file hands its arguments on to this program unchanged.
TEST(Process, WindowsBatchFileArgumentsCannotAddACommand) {
  ScratchDir dir;
  const fs::path bin = dir.path() / "Launcher bin";
  // The @ keeps cmd from echoing the command line into the captured output, and %* passes on the
  // arguments as the batch file received them.
  zr::testing::write_file(bin / "launch.cmd", "@\"%ZR_SELF%\" %*\r\n");
  // PATH is replaced and not extended, so it offers "launch" from this folder alone. The space in
  // the folder's name has to survive cmd as well.
  zr::testing::ScopedEnv path("PATH", bin.c_str());
  ProcessOptions options;
  // A redirection run by mistake would write to the child's folder, which is where injected.txt is
  // looked for below.
  options.working_dir = dir.path();
  options.environment.emplace_back("ZR_SELF", self());
  const std::vector<std::string> args = {
      "a&b", "x|y", "(c)", "<d>", "^e", "two words", "trailing\\", "", "a & echo INJECTED>injected.txt"};
  std::vector<std::string> argv{"launch"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_and_capture(argv, as_child("echo-arguments", options));
  ASSERT_TRUE(run.ok()) << run.error();
  std::string expected;
  for (const auto& arg : args) expected += arg + "|";
  EXPECT_EQ(run->output, expected);
  EXPECT_FALSE(fs::exists(dir.path() / "injected.txt"));

  // What cmd would still read as its own is refused before anything starts.
  for (const char* arg : {"%PATH%", "say \"hi\"", "bang!", "line\nbreak"}) {
    // Quoting does not tame these: cmd expands %PATH% inside quotes, an inner quote ends the
    // quoted part, ! matters under delayed expansion, and a line break ends the command.
    auto refused = run_and_capture({"launch", arg}, as_child("echo-arguments", options));
    EXPECT_FALSE(refused.ok()) << arg;
  }
}
// The start through the elevation prompt (wine grants it without asking):
// the arguments arrive, the end and exit code come back as for any child, and
// it can be killed. Our environment changes do not reach such a child, so the
// role goes through this process's own environment.
TEST(Process, WindowsElevatedStart) {
  zr::testing::ScopedEnv role(zr::testing::kRoleVariable, "exit");
  auto ended = ChildProcess::start_elevated({self(), "7"});
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_GT(ended->pid(), 0);
  auto status = ended->wait();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->code, 7);

  // The first child has already ended, so changing the shared variable cannot affect it. The two
  // scopes unwind in reverse order, "sleep" before "exit".
  zr::testing::ScopedEnv sleeping_role(zr::testing::kRoleVariable, "sleep");
  auto sleeping = ChildProcess::start_elevated({self()});
  ASSERT_TRUE(sleeping.ok()) << sleeping.error();
  auto running = sleeping->wait_for(1ms);
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(*running);
  ASSERT_TRUE(sleeping->kill().ok());
  auto killed = sleeping->wait();
  ASSERT_TRUE(killed.ok());
  EXPECT_FALSE(killed->success());

  EXPECT_FALSE(ChildProcess::start_elevated({"C:\\nonexistent\\prog.exe"}).ok());
  EXPECT_FALSE(ChildProcess::start_elevated({}).ok());
}
#endif

}  // namespace
}  // namespace zr::platform
