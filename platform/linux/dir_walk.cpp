/*
 * Walks the tree depth first with a stack of open directory listings, one for each folder on the
 * way down to the current entry. The top listing hands over an entry and moves on, and only then
 * does the visitor see the entry. A folder the visitor lets through gets its own listing pushed,
 * so its contents come before its remaining siblings.
 */
#include "platform/dir_walk.h"

#include <memory>
#include <vector>

namespace zr::platform {
namespace {

EntryKind kind_of(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  // A link to a folder is classed as a symlink and so is not entered, which also keeps a cycle of
  // links from looping the walk.
  const auto status = entry.symlink_status(ec);
  if (ec) return EntryKind::other;
  if (std::filesystem::is_symlink(status)) return EntryKind::symlink;
  if (std::filesystem::is_directory(status)) return EntryKind::directory;
  if (std::filesystem::is_regular_file(status)) return EntryKind::file;
  return EntryKind::other;
}

struct Level {
  std::filesystem::directory_iterator it;
  std::size_t depth;
};

}  // namespace

bool walk_tree(const std::filesystem::path& root, const std::function<WalkAction(const WalkEntry&)>& visit) {
  std::error_code ec;
  std::filesystem::directory_iterator first(root, ec);
  if (ec) return false;
  // An explicit stack: deep trees must not exhaust the thread's stack.
  std::vector<Level> stack;
  stack.push_back(Level{std::move(first), 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.it == std::filesystem::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    // Copied out before the increment, which replaces the entry the iterator refers to.
    WalkEntry entry{level.it->path(), kind_of(*level.it), level.depth};
    const std::size_t depth = level.depth;
    level.it.increment(ec);
    if (ec) {
      // The rest of this listing cannot be read: drop it, keep the entry.
      level.it = std::filesystem::directory_iterator();
      ec.clear();
    }
    const WalkAction action = visit(entry);
    if (action == WalkAction::stop) return true;
    if (action == WalkAction::skip_children || entry.kind != EntryKind::directory) continue;
    std::filesystem::directory_iterator children(entry.path, ec);
    if (ec) {
      ec.clear();
      continue;
    }
    stack.push_back(Level{std::move(children), depth + 1});
  }
  return true;
}

}  // namespace zr::platform
