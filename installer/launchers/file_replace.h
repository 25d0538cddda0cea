#pragma once
// Replacing a file whole so that a cut write never leaves it half written: the
// bytes go to the sibling "<name>.tmp", are flushed to disk, and the sibling is
// renamed over the file. Used for launcher files, their backups and servers.dat.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zr::launchers {

enum class ReplaceStage { write_temporary, sync_temporary, rename };

struct ReplaceFailure {
  ReplaceStage stage;
  std::error_code error;
};

// The file a write to `path` lands in: a symlink to a file (or to nothing yet)
// is followed, so a list shared between instances through a link stays
// shared; anything else, a link to a device or pipe included, is itself.
std::filesystem::path write_destination(const std::filesystem::path& path);

// "<name>.tmp" beside `target`.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Writes `bytes` through the temporary sibling and renames it over `target`,
// keeping the old file's permission bits. On failure the sibling is removed and
// `target` is as it was.
std::optional<ReplaceFailure> replace_through_temporary(const std::filesystem::path& target,
                                                        std::string_view bytes);

// Copies the regular file `source` (links followed, up to kDocumentFileLimit)
// the same way to `destination`, keeping the source's permission bits: there
// is never anything but a whole copy at `destination`.
std::error_code copy_through_temporary(const std::filesystem::path& source,
                                       const std::filesystem::path& destination);

// Creates or truncates `target` and writes `bytes` into it, then flushes it.
std::error_code write_in_place(const std::filesystem::path& target, std::string_view bytes);

// Test knob: the rename used by replace_through_temporary (default: rename(2)).
using RenameFunction = std::error_code (*)(const std::filesystem::path& from,
                                           const std::filesystem::path& to);
RenameFunction set_rename_function_for_testing(RenameFunction rename);

}  // namespace zr::launchers
