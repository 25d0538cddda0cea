#pragma once
// Replacing launcher files whole so that a cut write never leaves one half
// written: the bytes go to the sibling "<name>.tmp" (the name the launchers'
// own writers use), are flushed to disk, and the sibling is renamed over the
// file, which keeps its permission bits. Used for launcher files, their
// backups and servers.dat.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace zr::launchers {

// Writes `bytes` through the temporary sibling and renames it over `target`.
// On failure the sibling is removed and `target` is as it was.
std::optional<platform::ReplaceFailure> replace_through_temporary(const std::filesystem::path& target,
                                                                  std::string_view bytes);

// Copies the regular file `source` (links followed, up to kDocumentFileLimit)
// the same way to `destination`, keeping the source's permission bits: there
// is never anything but a whole copy at `destination`.
std::error_code copy_through_temporary(const std::filesystem::path& source,
                                       const std::filesystem::path& destination);

// Creates or truncates `target` and writes `bytes` into it, then flushes it.
std::error_code write_in_place(const std::filesystem::path& target, std::string_view bytes);

// Test knob: the rename used by replace_through_temporary (null: the system's).
platform::RenameFunction set_rename_function_for_testing(platform::RenameFunction rename);

}  // namespace zr::launchers
