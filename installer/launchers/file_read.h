#pragma once
// Reading another program's file (launcher configs and documents, servers.dat)
// without exceptions, keeping the OS error for callers that tell kinds of
// failure apart. Only a regular file is read, and only up to its kind's size.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace zr::launchers {

// key=value configurations: prismlauncher.cfg, multimc.cfg, instance.cfg.
inline constexpr std::size_t kConfigFileLimit = std::size_t{16} << 20;
// JSON documents (profiles carry their icons inline) and servers.dat (server icons).
inline constexpr std::size_t kDocumentFileLimit = std::size_t{64} << 20;

// Reads the whole file into `out`. A folder, a pipe or device, a file longer
// than `max_bytes` and any read failure are errors (platform/regular_file.h).
std::error_code read_file_bytes(const std::filesystem::path& path, std::string& out, std::size_t max_bytes);

}  // namespace zr::launchers
