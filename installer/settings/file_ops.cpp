#include "installer/settings/file_ops.h"

#include <cerrno>
#include <system_error>

#include "installer/text/text.h"
#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/free_space.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

Status io_failure(const std::error_code& ec) { return fail(os_error_text(ec)); }

Status create_parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return {};
  return ensure_dir(parent);
}

// Removes a tree; a failure is the error of the move that needed it.
Status remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return io_failure(ec);
  return {};
}

}  // namespace

Status ensure_dir(const fs::path& path) {
  if (path.empty()) return fail(os_error_text(ENOENT));
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return io_failure(ec);
  // create_directories answers no error for an existing non-folder on some paths.
  if (!fs::is_directory(path, ec)) return fail(os_error_text(EEXIST));
  return {};
}

bool has_free_space(const fs::path& path, std::uint64_t needed_bytes) {
  auto space = platform::volume_space(path);
  if (!space.ok()) return true;
  return space->free_bytes >= needed_bytes;
}

Status copy_file_replace(const fs::path& source, const fs::path& destination) {
  if (auto made = create_parent(destination); !made.ok()) return made;
  // Copy beside the destination, then rename over it: the old file survives a
  // source that is missing, unreadable or cut short.
  const fs::path temp = platform::temporary_sibling(destination);
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::none, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return io_failure(ec);
  }
  fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return io_failure(ec);
  }
  return {};
}

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return {};
  if (auto made = ensure_dir(destination); !made.ok()) return made;
  // A destination inside the source must not be copied into itself again.
  const fs::path inner_destination = fs::weakly_canonical(destination, ec);
  Status result;
  platform::walk_tree(source, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::directory && !inner_destination.empty()) {
      std::error_code same_ec;
      if (fs::equivalent(entry.path, inner_destination, same_ec)) return platform::WalkAction::skip_children;
    }
    const fs::path relative = entry.path.lexically_relative(source);
    if (relative.empty() || *relative.begin() == "..") return platform::WalkAction::next;
    const fs::path target = destination / relative;
    if (entry.kind == platform::EntryKind::directory) {
      result = ensure_dir(target);
    } else {
      result = copy_file_replace(entry.path, target);
    }
    return result.ok() ? platform::WalkAction::next : platform::WalkAction::stop;
  });
  return result;
}

Status move_dir(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return {};
  fs::rename(source, destination, ec);
  if (!ec) return {};
  if (auto copied = copy_dir_recursive(source, destination); !copied.ok()) return copied;
  return remove_tree(source);
}

Status move_path(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  const auto status = fs::status(source, ec);
  if (ec || !fs::exists(status)) return {};
  if (auto made = create_parent(destination); !made.ok()) return made;
  if (fs::is_regular_file(status)) {
    fs::rename(source, destination, ec);
    if (!ec) return {};
    if (auto copied = copy_file_replace(source, destination); !copied.ok()) return copied;
    fs::remove(source, ec);
    if (ec) return io_failure(ec);
    return {};
  }
  if (fs::is_directory(status)) {
    fs::rename(source, destination, ec);
    if (!ec) return {};
    if (auto copied = copy_dir_recursive(source, destination); !copied.ok()) return copied;
    return remove_tree(source);
  }
  return {};
}

std::uint64_t count_files(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::uint64_t count = 0;
  platform::walk_tree(folder, [&](const platform::WalkEntry& entry) {
    if (entry.kind != platform::EntryKind::directory && entry.kind != platform::EntryKind::symlink) ++count;
    return platform::WalkAction::next;
  });
  return count;
}

}  // namespace zr
