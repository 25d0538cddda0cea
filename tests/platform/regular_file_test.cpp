/*
 * Checks that read_regular_file fills a string with the whole file when it fits a byte bound, and
 * otherwise answers with an error code. The cases build files, folders, pipes, device links and a
 * huge sparse file in a scratch folder and compare the code, its text and what is left in the
 * string.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/text.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/unreadable_files.h"
#endif

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScratchDir;
using zr::testing::write_file;

TEST(ReadRegularFile, ReadsUpToTheBoundAndNoFurther) {
  ScratchDir dir;
  write_file(dir / "ten", "0123456789");
  // Old text shows that a read replaces the string instead of appending to it.
  std::string out = "stale";
  EXPECT_FALSE(read_regular_file(dir / "ten", 10, out));
  EXPECT_EQ(out, "0123456789");
  // The bound is inclusive: ten bytes pass with 10 and are refused with 9, and the refusal empties
  // the string.
  const std::error_code past = read_regular_file(dir / "ten", 9, out);
  EXPECT_EQ(past, FileReadRefusal::too_large);
  EXPECT_EQ(base::os_error_text(past), "the file is too large");
  EXPECT_EQ(out, "");
  write_file(dir / "empty", "");
  EXPECT_FALSE(read_regular_file(dir / "empty", 0, out));

  EXPECT_EQ(read_regular_file(dir / "missing", 10, out), std::errc::no_such_file_or_directory);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(read_regular_file(dir / "folder", 10, out), std::errc::is_a_directory);
}

#ifndef _WIN32
// Nothing that is no regular file is read, and none of it waits: a pipe
// nobody writes to, a link to an endless device, a socket-like device.
TEST(ReadRegularFile, PipesAndDevicesAreRefusedWithoutWaiting) {
  ScratchDir dir;
  testing::make_fifo(dir / "pipe");
  testing::make_endless_link(dir / "zero");
  fs::create_symlink(dir / "pipe", dir / "link-to-pipe");
  for (const fs::path& path : {dir / "pipe", dir / "zero", dir / "link-to-pipe", fs::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    std::error_code refused;
    std::string out;
    // Run under a time limit, so that a blocking open counts as a failure.
    EXPECT_TRUE(testing::finishes_within(std::chrono::seconds(60), {dir / "pipe"},
                                         [&] { refused = read_regular_file(path, 1 << 20, out); }));
    EXPECT_EQ(refused, FileReadRefusal::not_regular);
    EXPECT_EQ(base::os_error_text(refused), "not a regular file");
    EXPECT_EQ(out, "");
  }
}

TEST(ReadRegularFile, AFileLargerThanTheBoundIsNotReadAtAll) {
  ScratchDir dir;
  // The shift needs the 64-bit type, as 1 << 36 overflows a 32-bit int. The bound below is 4 MiB.
  testing::make_sparse_file(dir / "huge", std::uintmax_t{1} << 36);  // 64 GiB, on no disk
  std::string out;
  EXPECT_EQ(read_regular_file(dir / "huge", 4 << 20, out), FileReadRefusal::too_large);
}
#endif

}  // namespace
}  // namespace zr::platform
