#pragma once
// Finding programs on PATH.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zr::platform {

// Looks `name` up in the folders of PATH, in order; the first executable regular
// file wins. Each folder is tried with the bare name and then with each
// extension of PATHEXT (when set), so stand-ins named like Windows programs work.
// A name holding a slash is checked as given. Empty PATH entries are skipped.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// The same lookup over an explicit PATH-style list (':'-separated; ';' on Windows,
// where a file is a program by its PATHEXT extension).
std::optional<std::filesystem::path> find_executable_in(std::string_view name, std::string_view search_path);

// True when `path` names a regular file (links followed) with an execute bit.
bool is_executable_file(const std::filesystem::path& path);

}  // namespace zr::platform
