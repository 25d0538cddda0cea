#pragma once
// A volume that really fills up or refuses writes (Linux, as root): a tmpfs of
// a given size mounted on a folder for the life of the object. Where it cannot
// be mounted ok() is false and the test skips.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace zr::testing {

class SmallVolume {
 public:
  SmallVolume(const std::filesystem::path& at, std::uint64_t bytes) : at_(at) {
    std::error_code ec;
    std::filesystem::create_directories(at_, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool ok() const { return mounted_; }
  const std::filesystem::path& path() const { return at_; }

  // Remounts the volume read-only: every write in it then fails with
  // "Read-only file system", for root too. False where that is refused.
  bool make_read_only() const {
    return mounted_ && ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  // Writes a filler file until the volume has no byte left.
  void fill() const {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace zr::testing
