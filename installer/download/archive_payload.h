#pragma once
// The check that a downloaded file is a zip archive worth extracting.
#include <filesystem>

#include "base/result.h"

namespace zr::download {

// Success when the file opens and its central directory reads with at least one
// entry; otherwise "Failed to open downloaded archive: {}", "Invalid archive
// payload: {}" or "Invalid archive payload: archive is empty". Extracts nothing.
Status validate_archive_payload(const std::filesystem::path& path);

}  // namespace zr::download
