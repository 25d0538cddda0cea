#pragma once
// Folder creation, free space, and file and folder copy and move with their
// fallbacks. Failures carry the bare operating-system error text; callers add
// what they were doing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace zr::settings {

// Creates the folder with all missing parents; an existing folder is no error.
Status ensure_dir(const std::filesystem::path& path);

// Whether the entry itself exists (a link counts, dangling or not; not followed).
bool entry_exists(const std::filesystem::path& path);

// The link on the way to `path` (`path` itself or the nearest of its parents
// that exists) when it leads to nothing, with its target: nothing can be
// created through it. None otherwise.
struct DanglingLink {
  std::filesystem::path link;
  std::filesystem::path target;
};
std::optional<DanglingLink> dangling_link_on_way(const std::filesystem::path& path);

// "<link> is a link to <target>, which does not exist".
std::string dangling_link_text(const DanglingLink& dangling);

// Whether the path leads to a folder (a link to a folder counts). An error reads as no.
bool is_folder(const std::filesystem::path& path);

// True when this user may still write at least `needed_bytes` on the volume
// holding `path` (blocks kept back for root and quotas count as taken). A
// check that cannot be made answers true.
bool has_free_space(const std::filesystem::path& path, std::uint64_t needed_bytes);

// Copies `source` over `destination` (parents created). The copy goes to a
// temporary sibling first, so a missing or unreadable source leaves an existing
// destination intact; a folder at the destination fails.
Status copy_file_replace(const std::filesystem::path& source, const std::filesystem::path& destination);

// Recreates the link `source` (its target text unchanged) at `destination`,
// replacing what is there through a temporary sibling.
Status copy_link(const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies one entry as what it is, links not followed: a file, a folder tree or
// a link. Anything else is skipped.
Status copy_entry(const std::filesystem::path& source, const std::filesystem::path& destination);

// Merges the tree `source` into `destination`; links inside are recreated as
// links, never followed. A missing source is success and creates nothing. A
// failure inside the tree names the entry: "<path in the tree>: <error>".
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Renames the folder, else copies and removes it (other volume, existing
// target). A copy to a new target is renamed into place only once complete.
Status move_dir(const std::filesystem::path& source, const std::filesystem::path& destination);

// Moves a file, folder or link (parents created), falling back to copy and
// delete across volumes; the source is removed only after its copy is whole in
// place. A missing source is success.
Status move_path(const std::filesystem::path& source, const std::filesystem::path& destination);

// The number of entries under `folder` at all depths that are neither folders
// nor links; 0 when it is not a folder.
std::uint64_t count_files(const std::filesystem::path& folder);

}  // namespace zr::settings
