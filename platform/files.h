#pragma once
// File operations that need more than std::filesystem: replacing a file's
// content safely, reading a whole file, and private folders.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace zr::platform {

// Renames `from` over `to`: no error, or the system's.
using RenameFunction = std::error_code (*)(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

struct ReplaceOptions {
  // Of the new file (before the umask, which can only narrow it). On Windows
  // only one thing counts: a mode without group and other bits (0600) makes
  // the file private to this user and SYSTEM; otherwise it takes its folder's
  // access list.
  mode_t mode = 0644;
  bool exact_mode = false;  // apply `mode` exactly, umask aside (settings files: 0600)
  bool sync = true;         // flush the content to disk before the rename
  // The temporary is "<name>.tmp", a name the file's other writers know (a
  // launcher's own), instead of a name of its own; one that a cut write left
  // there is removed first, and a folder there makes the write fail.
  bool fixed_sibling = false;
  // Takes the permission bits of this file when it is a regular one, applied
  // exactly as with `exact_mode`, else `mode` (Linux only: on Windows the new
  // file takes its folder's access list).
  std::filesystem::path keep_mode_of;
  // Used instead of the system's rename (a test makes it refuse, as Windows
  // does for a file held open without delete sharing).
  RenameFunction rename = nullptr;
};

enum class ReplaceStage { write_temporary, sync_temporary, rename };

struct ReplaceFailure {
  ReplaceStage stage;
  std::error_code error;
};

// Writes `bytes` to a fresh temporary sibling, then renames it over `path`, so
// a cut write never leaves a half file behind. The temporary file is removed on
// failure. Errors carry the operating system's text.
Status replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                             const ReplaceOptions& options = {});

// The same, telling which stage failed and with the system's error; the
// temporary is removed on failure and `path` is as it was.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                           const ReplaceOptions& options = {});

// The file a write to `path` lands in: a symlink to a file is followed, so a
// file shared through a link stays shared; anything else, a link to nothing,
// to a folder, a device or a pipe included, is itself.
std::filesystem::path write_destination(const std::filesystem::path& path);

// A temporary sibling name for `path` that no other writer uses
// ("<name>.<random>.tmp" in the same folder).
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// The whole content of a regular file (links followed). A folder fails.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Whether this process may add entries to the existing folder `folder` (write
// and search permission). On Windows, whose access lists only a real attempt
// can judge, always true.
bool may_add_entries(const std::filesystem::path& folder);

// The system's refusal behind a false may_add_entries (a read-only volume, no
// write or search permission); none when entries may be added.
std::error_code add_entries_refusal(const std::filesystem::path& folder);

// True when `path` is a folder itself, not a link to one, that belongs to this
// user. On Windows any such folder: those under the user's profile take its
// access list.
bool is_own_folder(const std::filesystem::path& path);

// Makes sure `path` is a folder private to this user: created with mode 0700
// (parents as needed) when missing, refused when it is a symlink or owned by
// another user, and narrowed to 0700 when it is ours but wider. On Windows
// "0700" is an access list of its own (not inherited) that lets in only this
// user and SYSTEM; the owner must be this user (or the default owner of its
// new files); junctions count as links.
Status ensure_private_dir(const std::filesystem::path& path);

}  // namespace zr::platform
