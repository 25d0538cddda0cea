#pragma once
// Things that stand where a file is read and must never hang or starve the
// reader (POSIX only): a named pipe, a link to an endless device, a file past
// the reader's size limit. A read that may hang runs under finishes_within.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace zr::testing {

// A named pipe at `path` (parents created); nobody ever writes to it.
inline void make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
}

// A link at `path` to /dev/zero, which reads without end.
inline void make_endless_link(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink("/dev/zero", path);
}

// A sparse file of `size` bytes at `path` (costs no disk).
inline void make_sparse_file(const std::filesystem::path& path, std::uintmax_t size) {
  std::filesystem::create_directories(path.parent_path());
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
  }
  std::filesystem::resize_file(path, size);
}

// Runs `work` on a thread and answers whether it ended within `limit`. A
// reader still blocked then is let go (each pipe of `pipes` is opened for
// writing and closed, which ends a waiting open or read), so a regression
// fails the test instead of holding up the test run.
inline bool finishes_within(std::chrono::milliseconds limit, const std::vector<std::filesystem::path>& pipes,
                            const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool in_time = true;
  while (!done) {
    if (std::chrono::steady_clock::now() > deadline) {
      in_time = false;
      for (const auto& pipe : pipes) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  return in_time;
}

// Puts in turn a named pipe, a link to /dev/zero and a file holding `oversize`
// (past the reader's limit) at `path`, and runs `read` for each within 60 s (a read that hangs, not a slow
// one).
inline void read_each_unreadable(const std::filesystem::path& path, const std::string& oversize,
                                 const std::function<void()>& read) {
  const std::pair<const char*, std::function<void()>> makers[] = {
      {"a named pipe", [&] { make_fifo(path); }},
      {"a link to /dev/zero", [&] { make_endless_link(path); }},
      {"a file past the limit", [&] { write_file(path, oversize); }},
  };
  for (const auto& [what, make] : makers) {
    SCOPED_TRACE(what);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    make();
    EXPECT_TRUE(finishes_within(std::chrono::seconds(60), {path}, read));
  }
}

}  // namespace zr::testing
