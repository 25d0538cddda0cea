#pragma once
// Free space of the volume that holds a path.
#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace zr::platform {

struct VolumeSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;       // the volume's free space, quotas aside
  std::uint64_t available_bytes = 0;  // what this user may still write
};

// Asks the volume of the nearest existing ancestor of `path` (the path need not
// exist yet). Fails for an empty path or when the query fails.
Result<VolumeSpace> volume_space(const std::filesystem::path& path);

}  // namespace zr::platform
