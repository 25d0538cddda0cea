#pragma once
// Choosing a folder: the host's folder picker, and one level of a folder tree
// for a browser drawn inside the page.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/host/host.h"
#include "installer/records/folder_records.h"

namespace zr::settings {

// Opens the picker at the trimmed `initial_dir` (none or blank: where the
// system chooses); the chosen folder, or none when the player cancels or the
// picker fails.
std::optional<std::string> select_folder(host::Host& host, const std::optional<std::string>& initial_dir);

// One level of the tree at `path` (trimmed; none or blank: the user's profile
// folder). A path that is no folder lists its parent. Fails only when the
// folder cannot be listed, with the system's error text.
Result<records::FolderListing> list_windows_folders(const std::optional<std::string>& path);

// The FolderEntry of one path (its last component and its full text); none
// for a path without a last component.
std::optional<records::FolderEntry> folder_entry_of(const std::filesystem::path& path);

// The sub-folders of `folder` (links followed), sorted by lowercased name;
// unreadable items and non-folders are skipped.
Result<std::vector<records::FolderEntry>> collect_folder_entries(const std::filesystem::path& folder);

// The file-system roots that exist: the drive roots A:\ to Z:\ in order on
// Windows, the single root "/" on Linux.
std::vector<records::FolderEntry> collect_drive_roots();

// The entry of a drive letter's root ("C:\" as both name and path) when
// something exists there; none for a letter outside A to Z, and on a system
// without drive letters.
std::optional<records::FolderEntry> drive_root_entry(char letter);

}  // namespace zr::settings
