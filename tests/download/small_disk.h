#pragma once
// A small real ext4 volume, loop-mounted for one test, with blocks reserved for
// root: there the space a user may write (f_bavail) is well below the volume's
// free space (f_bfree). Needs root and loop devices; `mounted()` says whether
// the mount worked (a test skips without it).
#ifndef _WIN32
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace zr::testing {

class SmallDisk {
 public:
  // `mib` MiB in all, `reserved_percent` of it kept for root.
  SmallDisk(const std::filesystem::path& where, unsigned mib, unsigned reserved_percent)
      : image_(where / "disk.img"), mount_point_(where / "disk") {
    std::filesystem::create_directories(mount_point_);
    std::string out;
    if (run_program({"truncate", "-s", std::to_string(mib) + "M", image_.string()}, &out) != 0) return;
    if (run_program({"mkfs.ext4", "-q", "-F", "-m", std::to_string(reserved_percent), image_.string()},
                    &out) != 0)
      return;
    mounted_ = run_program({"mount", "-o", "loop", image_.string(), mount_point_.string()}, &out) == 0;
  }
  ~SmallDisk() {
    if (mounted_) (void)run_program({"umount", "-l", mount_point_.string()});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return mount_point_; }

  std::uint64_t available_bytes() const { return stat().f_bavail * unit(); }
  std::uint64_t free_bytes() const { return stat().f_bfree * unit(); }

 private:
  struct statvfs stat() const {
    struct statvfs info {};
    ::statvfs(mount_point_.c_str(), &info);
    return info;
  }
  std::uint64_t unit() const {
    auto s = stat();
    return s.f_frsize ? s.f_frsize : s.f_bsize;
  }

  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  bool mounted_ = false;
};

}  // namespace zr::testing
#endif
