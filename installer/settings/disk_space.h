#pragma once
// Whether files of known sizes fit on the volume that will hold them, checked
// before anything is written so that a full disk fails with a clear text
// instead of half-written files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zr::settings {

// What a file of `size` bytes takes on disk: whole 4 KiB blocks.
std::uint64_t disk_bytes_for(std::uint64_t size);

struct SpaceShortfall {
  std::uint64_t needed = 0;
  std::uint64_t available = 0;  // what this user may still write there
};

// None when `needed` bytes fit on the volume of `path` (which need not exist
// yet), or when the volume cannot be asked: a check that cannot be made never
// blocks the caller.
std::optional<SpaceShortfall> space_shortfall(const std::filesystem::path& path, std::uint64_t needed);

// Bytes as whole MiB, rounded up ("1 MiB" for a single byte).
std::uint64_t whole_mib(std::uint64_t bytes);

// True for the system's text of a full volume (or a full quota).
bool is_no_space_text(const std::string& error);

// The failure text of a write of `path`: a full volume told as such, naming
// the file and the folder it was to go in ("Not enough free disk space to
// write {} in {}."); any other failure's text unchanged.
std::string write_failure_text(const std::string& error, const std::filesystem::path& path);

}  // namespace zr::settings
