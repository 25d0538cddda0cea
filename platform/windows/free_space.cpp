/*
 * Finds the size and free bytes of the volume holding a path, walking up from the absolute path
 * until Windows accepts a folder.
 */
#include "platform/free_space.h"

#include "platform/windows/wide.h"

namespace zr::platform {

Result<VolumeSpace> volume_space(const std::filesystem::path& path) {
  if (path.empty()) return fail(win::last_error_text(ERROR_PATH_NOT_FOUND));
  std::error_code ec;
  std::filesystem::path probe = std::filesystem::absolute(path, ec);
  if (ec) return fail(base::os_error_text(ec));
  // The volume of a folder about to be made is the volume of its nearest existing ancestor.
  while (true) {
    ULARGE_INTEGER available{}, total{}, free_bytes{};
    if (GetDiskFreeSpaceExW(win::long_path(probe).c_str(), &available, &total, &free_bytes)) {
      VolumeSpace space;
      space.total_bytes = total.QuadPart;
      space.free_bytes = free_bytes.QuadPart;
      space.available_bytes = available.QuadPart;
      return space;
    }
    const DWORD err = GetLastError();
    const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                         err == ERROR_DIRECTORY || err == ERROR_INVALID_NAME;
    if (!missing || !probe.has_relative_path()) return fail(win::last_error_text(err));
    probe = probe.parent_path();
  }
}

}  // namespace zr::platform
