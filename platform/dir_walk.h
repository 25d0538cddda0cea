#pragma once
// A recursive directory walk: links are not followed, each folder comes before
// its contents, entries come in the order the system lists them, and entries
// (or folders) that cannot be read are skipped silently.
#include <cstddef>
#include <filesystem>
#include <functional>

namespace zr::platform {

enum class EntryKind { file, directory, symlink, other };

struct WalkEntry {
  std::filesystem::path path;
  EntryKind kind = EntryKind::other;  // of the entry itself, links not followed
  std::size_t depth = 0;              // 0 for the root's direct children
};

enum class WalkAction { next, skip_children, stop };

// Visits every entry below `root` (not `root` itself). Answers false when `root`
// could not be listed at all. The visitor may skip a folder's contents or stop.
bool walk_tree(const std::filesystem::path& root, const std::function<WalkAction(const WalkEntry&)>& visit);

}  // namespace zr::platform
