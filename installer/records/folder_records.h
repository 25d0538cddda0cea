/*
 * Value records for a folder listing, with their JSON writers.
 */
#pragma once
// Records of list_windows_folders.
#include <optional>
#include <string>
#include <vector>

namespace zr::records {

struct FolderEntry {
  std::string name;
  std::string path;

  bool operator==(const FolderEntry&) const = default;
};

// Answer of list_windows_folders.
struct FolderListing {
  std::string current_path;
  // Optional, so that a listing without a parent differs from one whose parent is the empty text.
  std::optional<std::string> parent_path;
  std::vector<FolderEntry> roots;
  std::vector<FolderEntry> entries;

  bool operator==(const FolderListing&) const = default;
};

void folder_listing_to_json(std::string& out, const FolderListing& listing);
void folder_entry_to_json(std::string& out, const FolderEntry& entry);

}  // namespace zr::records
