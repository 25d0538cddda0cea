#pragma once
// Reading a whole file without exceptions, keeping the OS error for callers
// that tell kinds of failure apart.
#include <filesystem>
#include <string>
#include <system_error>

namespace zr::launchers {

// Reads the whole file into `out`; a folder or any read failure is an error.
std::error_code read_file_bytes(const std::filesystem::path& path, std::string& out);

}  // namespace zr::launchers
