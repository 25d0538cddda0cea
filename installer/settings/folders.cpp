#include "installer/settings/folders.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/drive_roots.h"
#include "platform/env.h"
#include "platform/lower_case.h"
#include "platform/user_dirs.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

// The root a listing falls back to when nothing else can be listed.
#ifdef _WIN32
constexpr const char* kFallbackRoot = "C:\\";
#else
constexpr const char* kFallbackRoot = "/";
#endif

// Unicode lowercase, for an order that ignores case.
std::string unicode_lower(std::string_view text) {
  const std::string valid = base::lossy_utf8(text);  // every sequence decodes
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    const base::Utf8Char c = base::decode_utf8(valid, i);
    base::append_utf8(out, platform::lower_case(c.code_point));
    i += c.length;
  }
  return out;
}

// The start text: the given path trimmed, else the user's profile folder.
std::string start_text(const std::optional<std::string>& path) {
  if (path && !base::is_blank(*path)) return base::trim_copy(*path);
  if (auto profile = platform::env_var_utf8("USERPROFILE"); profile && !profile->empty()) return *profile;
  if (platform::env_var("USERPROFILE")) return kFallbackRoot;  // set but not valid UTF-8
#ifndef _WIN32
  // Without USERPROFILE a Linux user still has a home folder to start in.
  if (auto home = platform::home_dir()) {
    // A home folder whose name is not valid text is not offered.
    std::string text = base::path_text(*home);
    if (!text.empty() && base::path_from_utf8(text) == *home) return text;
  }
#endif
  return kFallbackRoot;
}

// "a/b/" names the same folder as "a/b"; its parent is "a", as for "a/b".
fs::path without_trailing_separators(const fs::path& path) {
  fs::path::string_type text = path.native();
  // A root ("/", "C:\\") keeps its separator.
  while (text.size() > 1 && (text.back() == '/' || text.back() == fs::path::preferred_separator) &&
         fs::path(text).has_relative_path()) {
    text.pop_back();
  }
  return fs::path(text);
}

// The parent of a path with a last component (possibly the empty path for a
// relative one); none for a root.
std::optional<fs::path> parent_of(const fs::path& path) {
  fs::path p = without_trailing_separators(path);
  if (!p.has_relative_path()) return std::nullopt;
  return p.parent_path();
}

fs::path folder_to_list(const std::string& start) {
  fs::path p = base::path_from_utf8(start);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return p;
  if (auto parent = parent_of(p)) return *parent;
  return fs::path(kFallbackRoot);
}

}  // namespace

std::optional<std::string> select_folder(host::Host& host, const std::optional<std::string>& initial_dir) {
  std::string start =
      initial_dir && !base::is_blank(*initial_dir) ? base::trim_copy(*initial_dir) : std::string();
  return host.pick_folder(start);
}

std::optional<records::FolderEntry> folder_entry_of(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty()) return std::nullopt;
  return records::FolderEntry{base::path_text(name), base::path_text(path)};
}

Result<std::vector<records::FolderEntry>> collect_folder_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(base::os_error_text(ec));
  std::vector<records::FolderEntry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!fs::is_directory(it->path(), type_ec)) continue;
    if (auto entry = folder_entry_of(it->path())) entries.push_back(std::move(*entry));
  }
  std::vector<std::pair<std::string, records::FolderEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) keyed.emplace_back(unicode_lower(e.name), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<records::FolderEntry> sorted;
  sorted.reserve(keyed.size());
  for (auto& k : keyed) sorted.push_back(std::move(k.second));
  return sorted;
}

std::optional<records::FolderEntry> drive_root_entry(char letter) {
  if (!platform::drive_root_exists(letter)) return std::nullopt;
  const std::string root = std::string(1, letter) + ":\\";
  return records::FolderEntry{root, root};
}

std::vector<records::FolderEntry> collect_drive_roots() {
  std::vector<records::FolderEntry> roots;
#ifdef _WIN32
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto entry = drive_root_entry(letter)) roots.push_back(std::move(*entry));
  }
#else
  std::error_code ec;
  if (fs::exists(kFallbackRoot, ec)) roots.push_back(records::FolderEntry{kFallbackRoot, kFallbackRoot});
#endif
  return roots;
}

Result<records::FolderListing> list_windows_folders(const std::optional<std::string>& path) {
  fs::path folder = folder_to_list(start_text(path));
  auto entries = collect_folder_entries(folder);
  if (!entries.ok()) return std::move(entries).take_failure();
  records::FolderListing listing;
  listing.current_path = base::path_text(folder);
  if (auto parent = parent_of(folder)) listing.parent_path = base::path_text(*parent);
  listing.roots = collect_drive_roots();
  listing.entries = std::move(entries).value();
  return listing;
}

}  // namespace zr::settings
