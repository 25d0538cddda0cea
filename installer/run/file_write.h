#pragma once
// Writing a small file of the engine's in place (created or truncated), with
// the operating system's error text on failure.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zr::run {

Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zr::run
