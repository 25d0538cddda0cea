#pragma once
// Inside the platform layer: the fixed temporary sibling both systems' replace uses.
#include <filesystem>

namespace zr::platform {

// "<name>.tmp" beside `path`, with a file or link a cut write left there removed.
std::filesystem::path fixed_sibling_cleared(const std::filesystem::path& path);

}  // namespace zr::platform
