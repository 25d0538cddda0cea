#include "platform/fd_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#endif

namespace zr::platform {
namespace {

#ifndef _WIN32
// A timer signal that does not restart system calls cuts blocking pipe reads
// and writes short or with EINTR, over and over, while a slow reader drains
// the pipe: every byte must still arrive, in order.
TEST(FdLoops, SignalsCuttingPipeWritesAndReadsLoseNothing) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);  // no SA_RESTART
  itimerval every{{0, 200}, {0, 200}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string sent(4 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 131 % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    for (;;) {
      const ssize_t n = read_fd_retrying(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const int written = write_all_fd(fds[1], sent.data(), sent.size());
  const int write_errno = errno;
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);

  EXPECT_EQ(written, 0) << write_errno;
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

// The kernel refuses to copy onto a descriptor opened for appending (EBADF on
// Linux): both copy loops must take that as "copy through a buffer".
TEST(KernelCopy, AnAppendingOutputFallsBackToABuffer) {
  zr::testing::ScratchDir dir;
  zr::testing::write_file(dir / "in.bin", "bytes");
  const int in = open_fd(dir / "in.bin", O_RDONLY);
  const int out = open_fd(dir / "out.bin", O_WRONLY | O_CREAT | O_APPEND);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(copy_fd_range(in, nullptr, out, nullptr, 5), -1);
  EXPECT_TRUE(kernel_copy_unavailable(errno)) << errno;
  close_fd(in);
  close_fd(out);
}
#endif

}  // namespace
}  // namespace zr::platform
