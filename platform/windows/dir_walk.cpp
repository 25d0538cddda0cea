#include "platform/dir_walk.h"

#include <utility>
#include <vector>

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// One open listing; the search runs on the \\?\ form so deep trees past
// MAX_PATH are listed too, while entries keep the form the caller gave.
struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet handed out
  std::filesystem::path folder;
  std::size_t depth = 0;

  Listing(const std::filesystem::path& dir, std::size_t level) : folder(dir), depth(level) {
    std::wstring pattern = win::long_path(dir);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
    pending = find != INVALID_HANDLE_VALUE;
  }
  Listing(Listing&& other) noexcept
      : find(std::exchange(other.find, INVALID_HANDLE_VALUE)),
        data(other.data),
        pending(other.pending),
        folder(std::move(other.folder)),
        depth(other.depth) {}
  Listing(const Listing&) = delete;
  ~Listing() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  bool opened() const { return find != INVALID_HANDLE_VALUE; }

  // The next entry other than "." and ".."; false at the end or on a read error.
  bool next(WIN32_FIND_DATAW& out) {
    while (true) {
      if (!pending && (find == INVALID_HANDLE_VALUE || !FindNextFileW(find, &data))) return false;
      pending = false;
      const std::wstring_view name(data.cFileName);
      if (name == L"." || name == L"..") continue;
      out = data;
      return true;
    }
  }
};

EntryKind kind_of(const WIN32_FIND_DATAW& data) {
  // Symbolic links and junctions alike are reparse points: never followed.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::symlink;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

}  // namespace

bool walk_tree(const std::filesystem::path& root, const std::function<WalkAction(const WalkEntry&)>& visit) {
  const DWORD attributes = GetFileAttributesW(win::long_path(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  Listing first(root, 0);
  // An empty folder still lists "." and "..": a failed open means it cannot be read.
  if (!first.opened()) return false;
  std::vector<Listing> stack;
  stack.push_back(std::move(first));
  WIN32_FIND_DATAW data{};
  while (!stack.empty()) {
    Listing& level = stack.back();
    if (!level.next(data)) {
      stack.pop_back();
      continue;
    }
    WalkEntry entry{level.folder / data.cFileName, kind_of(data), level.depth};
    const WalkAction action = visit(entry);
    if (action == WalkAction::stop) return true;
    if (action == WalkAction::skip_children || entry.kind != EntryKind::directory) continue;
    Listing children(entry.path, entry.depth + 1);
    if (children.opened()) stack.push_back(std::move(children));
  }
  return true;
}

}  // namespace zr::platform
