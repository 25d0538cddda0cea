#include "installer/download/buffered_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/test_support.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;

TEST(BufferedFile, AppendsOrTruncatesAndWritesOutOnClose) {
  testing::ScratchDir dir;
  fs::path p = dir / "f";
  {
    auto f = BufferedFile::open(p, BufferedFile::Mode::truncate, 8);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->write("abc", 3).ok());
    ASSERT_TRUE(f->write("defghijklmnop", 13).ok());  // larger than the buffer
  }                                                   // the destructor writes out what is buffered
  EXPECT_EQ(testing::read_file(p), "abcdefghijklmnop");
  auto more = BufferedFile::open(p, BufferedFile::Mode::append, 8);
  ASSERT_TRUE(more->write("Q", 1).ok());
  ASSERT_TRUE(more->close().ok());
  EXPECT_EQ(testing::read_file(p), "abcdefghijklmnopQ");
  EXPECT_FALSE(BufferedFile::open(dir.path(), BufferedFile::Mode::append, 8).ok());  // a folder
}

#ifndef _WIN32
// Under wine every drive is the one Linux filesystem, so there is no second one to move across.
TEST(MoveFileReplace, FallsBackToCopyAcrossFilesystems) {
  testing::ScratchDir dir;
  struct stat here {
  }, shm{};
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second filesystem at /dev/shm";
  }
  fs::path source = fs::path("/dev/shm") / ("zr-move-" + std::to_string(::getpid()));
  testing::write_file(source, std::string(3 << 20, 'z'));
  testing::write_file(dir / "target", "old");
  ASSERT_TRUE(move_file_replace(source, dir / "target").ok());
  EXPECT_EQ(testing::read_file(dir / "target"), std::string(3 << 20, 'z'));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_FALSE(fs::exists(dir / "target.partial"));

  // A folder in the target's place: the move fails and the source stays.
  testing::write_file(source, "x");
  fs::create_directories(dir / "busy/inner");
  EXPECT_FALSE(move_file_replace(source, dir / "busy").ok());
  EXPECT_TRUE(fs::exists(source));
  fs::remove(source);
}
#endif

}  // namespace
}  // namespace zr::download
