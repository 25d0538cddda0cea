#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "base/text.h"

namespace zr::platform {

Result<VolumeSpace> volume_space(const std::filesystem::path& path) {
  if (path.empty()) return fail(base::os_error_text(ENOENT));
  std::error_code ec;
  std::filesystem::path probe = std::filesystem::absolute(path, ec);
  if (ec) return fail(base::os_error_text(ec));
  // Walk up to the nearest existing ancestor: the volume of a folder that is
  // about to be created is the volume of its parent.
  while (true) {
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) == 0) {
      const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
      VolumeSpace space;
      space.total_bytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
      space.free_bytes = static_cast<std::uint64_t>(info.f_bfree) * unit;
      space.available_bytes = static_cast<std::uint64_t>(info.f_bavail) * unit;
      return space;
    }
    const int err = errno;
    if ((err != ENOENT && err != ENOTDIR) || !probe.has_relative_path())
      return fail(base::os_error_text(err));
    probe = probe.parent_path();
  }
}

}  // namespace zr::platform
