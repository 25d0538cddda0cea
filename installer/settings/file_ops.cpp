#include "installer/settings/file_ops.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/text.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/messages.h"
#include "platform/dir_walk.h"
#include "platform/fault_point.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/free_space.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

Status io_failure(const std::error_code& ec) { return fail(base::os_error_text(ec)); }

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

// Whether the volume of `partial` has less room left than the rest of `source` needs.
bool volume_full_for(const fs::path& source, const fs::path& partial) {
  std::error_code ec;
  const auto wanted = fs::file_size(source, ec);
  if (ec) return false;
  const auto written = fs::file_size(partial, ec);
  const std::uint64_t rest = ec || written > wanted ? wanted : wanted - written;
  auto space = platform::volume_space(partial.parent_path());
  return space.ok() && space->available_bytes < std::max<std::uint64_t>(rest, 1);
}

}  // namespace

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::optional<DanglingLink> dangling_link_on_way(const fs::path& path) {
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    std::error_code ec;
    const auto entry = fs::symlink_status(at, ec);
    if (fs::exists(entry)) {
      if (!fs::is_symlink(entry) || fs::exists(fs::status(at, ec))) return std::nullopt;
      fs::path target = fs::read_symlink(at, ec);
      if (ec) return std::nullopt;
      return DanglingLink{at, std::move(target)};
    }
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

std::string dangling_link_text(const DanglingLink& dangling) {
  return fmt::format(fmt::runtime(msg::kLinkLeadsNowhere), base::path_text(dangling.link),
                     base::path_text(dangling.target));
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Status ensure_dir(const fs::path& path) {
  if (path.empty()) return fail(base::os_error_text(ENOENT));
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return io_failure(ec);
  // create_directories answers no error for an existing non-folder on some paths.
  if (!fs::is_directory(path, ec)) return fail(base::os_error_text(EEXIST));
  return {};
}

bool has_free_space(const fs::path& path, std::uint64_t needed_bytes) {
  auto space = platform::volume_space(path);
  if (!space.ok()) return true;
  // What this user may still write: space kept back for the system is not ours.
  return space->available_bytes >= needed_bytes;
}

Status copy_file_replace(const fs::path& source, const fs::path& destination) {
  if (auto made = create_parent(destination); !made.ok()) return made;
  // Copy beside the destination, then rename over it: the old file survives a
  // source that is missing, unreadable or cut short.
  const fs::path temp = platform::temporary_sibling(destination);
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::none, ec);
  if (ec) {
    // A copy cut short by a full volume comes back as an input/output error;
    // told apart while the partial copy still holds its space.
    const bool full =
        ec == std::errc::no_space_on_device || (ec == std::errc::io_error && volume_full_for(source, temp));
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (full) return fail(write_failure_text(base::os_error_text(ENOSPC), destination));
    return io_failure(ec);
  }
  platform::fault_point("file copied beside its destination");
  fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return io_failure(ec);
  }
  platform::fault_point("file copy in place");
  return {};
}

Status copy_link(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(source, ec);
  if (ec) return io_failure(ec);
  if (auto made = create_parent(destination); !made.ok()) return made;
  const fs::path temp = platform::temporary_sibling(destination);
  fs::create_symlink(target, temp, ec);
  if (ec) return io_failure(ec);
  fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return io_failure(ec);
  }
  return {};
}

Status copy_entry(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  const auto status = fs::symlink_status(source, ec);
  if (fs::is_symlink(status)) return copy_link(source, destination);
  if (fs::is_directory(status)) return copy_dir_recursive(source, destination);
  if (fs::is_regular_file(status)) return copy_file_replace(source, destination);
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
    switch (entry.kind) {
      case platform::EntryKind::directory:
        result = ensure_dir(target);
        break;
      case platform::EntryKind::symlink:
        // Recreated as a link: following it could copy files from outside the tree.
        result = copy_link(entry.path, target);
        break;
      case platform::EntryKind::file:
        result = copy_file_replace(entry.path, target);
        break;
      case platform::EntryKind::other:
        break;  // a pipe or socket holds no data of its own (and reading a pipe would block)
    }
    if (result.ok()) return platform::WalkAction::next;
    // Deep in a tree the bare error would not say which file it was.
    result = fail(base::path_text(relative) + ": " + result.error());
    return platform::WalkAction::stop;
  });
  return result;
}

namespace {

// Copies a folder to `destination` whole or not at all: into a temporary
// sibling first, renamed into place once complete, so a cut copy never looks
// like a finished one. An existing destination is merged into instead.
Status copy_tree_into_place(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(destination, ec))) return copy_dir_recursive(source, destination);
  if (auto made = create_parent(destination); !made.ok()) return made;
  const fs::path temp = platform::temporary_sibling(destination);
  if (auto copied = copy_dir_recursive(source, temp); !copied.ok()) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return copied;
  }
  fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return io_failure(ec);
  }
  return {};
}

// Renames `source` to `destination`: 0, or the errno of the failure.
int rename_entry(const fs::path& source, const fs::path& destination) {
  return platform::rename_over(source, destination) == 0 ? 0 : errno;
}

// Whether a move whose rename failed may be done as a copy and a delete:
// across volumes, or into an entry already at the destination. Any other
// failure (on Windows a file or folder a running program holds open) would
// come back at the delete, after the copy, and leave the source half removed:
// it is answered at once, with nothing moved.
bool copy_may_stand_in(int rename_error, const fs::path& destination) {
  std::error_code ec;
  return rename_error == EXDEV || fs::exists(fs::symlink_status(destination, ec));
}

}  // namespace

Status move_dir(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return {};
  const int renamed = rename_entry(source, destination);
  if (renamed == 0) {
    platform::fault_point("folder moved");
    return {};
  }
  if (!copy_may_stand_in(renamed, destination)) return fail(base::os_error_text(renamed));
  if (auto copied = copy_tree_into_place(source, destination); !copied.ok()) return copied;
  platform::fault_point("folder copied, source not yet removed");
  return remove_tree(source);
}

Status move_path(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  // The entry itself: a link moves as a link, never as what it points to.
  const auto status = fs::symlink_status(source, ec);
  if (ec || !fs::exists(status)) return {};
  if (auto made = create_parent(destination); !made.ok()) return made;
  const int renamed = rename_entry(source, destination);
  if (renamed == 0) {
    platform::fault_point("entry moved");
    return {};
  }
  if (!copy_may_stand_in(renamed, destination)) return fail(base::os_error_text(renamed));
  if (fs::is_directory(status)) {
    if (auto copied = copy_tree_into_place(source, destination); !copied.ok()) return copied;
    platform::fault_point("folder copied, source not yet removed");
    return remove_tree(source);
  }
  if (!fs::is_regular_file(status) && !fs::is_symlink(status)) return {};
  if (auto copied = copy_entry(source, destination); !copied.ok()) return copied;
  platform::fault_point("entry copied, source not yet removed");
  fs::remove(source, ec);
  if (ec) return io_failure(ec);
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

}  // namespace zr::settings
