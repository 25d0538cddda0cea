#pragma once
// Swapping two names in one step, so a folder is replaced by a complete new
// one with no moment at which neither exists.
#include <filesystem>

#include "base/result.h"

namespace zr::platform {

// Atomically exchanges the entries at `a` and `b` (both must exist). Fails
// where the file system cannot exchange; callers then fall back to two renames.
Status exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zr::platform
