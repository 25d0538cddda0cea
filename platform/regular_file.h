#pragma once
// Reading a file that another program or the player owns. Only a regular file
// (links followed) is read, and only up to a size that fits its kind: a named
// pipe, a device or an endless file can neither hang the reader nor fill the
// memory. Failures are error codes, so callers can still tell kinds apart.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace zr::platform {

// Why a file that exists was not read. Their messages are display texts.
enum class FileReadRefusal {
  not_regular = 1,  // a pipe, device or socket
  too_large = 2,    // more bytes than the reader takes
};

std::error_code make_error_code(FileReadRefusal refusal);

// Reads the regular file at `path` whole into `out` when it holds at most
// `max_bytes`. Never blocks on what it refuses: a pipe, device or socket is
// refused before it is opened for reading (and again on the open descriptor);
// a folder fails with EISDIR, as reading one always has; a longer file with
// too_large once `max_bytes` + 1 bytes are read. Other failures carry errno.
// `out` is empty after any failure.
std::error_code read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& out);

}  // namespace zr::platform

template <>
struct std::is_error_code_enum<zr::platform::FileReadRefusal> : std::true_type {};
