#include "platform/files.h"

#include <fmt/format.h>

#include <atomic>

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

std::atomic<unsigned> sibling_counter{0};

Status write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return fail(win::last_error_text());
    bytes.remove_prefix(written);
  }
  return {};
}

// Makes the folder and its missing parents, on the \\?\ form.
DWORD make_folders(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
  const auto cut = folder.find_last_of(L'\\');
  // Never above the drive or the share: "\\?\C:\" or "\\?\UNC\server\share".
  if (cut != std::wstring::npos && cut > 7) {
    const std::wstring parent = folder.substr(0, cut);
    if (parent.size() > 6 && !parent.ends_with(L":")) {
      if (const DWORD err = make_folders(parent); err != 0) return err;
    }
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
  return 0;
}

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  const unsigned n = sibling_counter.fetch_add(1, std::memory_order_relaxed);
  std::filesystem::path name = path.filename();
  name += fmt::format(".{:x}{:04x}.tmp", static_cast<unsigned>(GetCurrentProcessId()), n & 0xffffu);
  return path.parent_path() / name;
}

// The mode has no meaning here: a file made in the user's folders takes the
// folder's access list, which already keeps other users out.
Status replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                             const ReplaceOptions& options) {
  win::Handle out;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
    temp = temporary_sibling(path);
    out.reset(CreateFileW(win::long_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() && GetLastError() != ERROR_FILE_EXISTS) return fail(win::last_error_text());
  }
  if (!out.valid()) return fail(win::last_error_text(ERROR_FILE_EXISTS));
  auto abandon = [&](DWORD err) {
    out.reset();
    DeleteFileW(win::long_path(temp).c_str());
    return fail(win::last_error_text(err));
  };
  if (auto written = write_all(out.h, bytes); !written.ok()) {
    out.reset();
    DeleteFileW(win::long_path(temp).c_str());
    return written;
  }
  if (options.sync && !FlushFileBuffers(out.h)) return abandon(GetLastError());
  if (!CloseHandle(out.release())) return abandon(GetLastError());
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (options.sync) flags |= MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(win::long_path(temp).c_str(), win::long_path(path).c_str(), flags)) return abandon(GetLastError());
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Others may keep writing or renaming the file while we read it.
  win::Handle in(CreateFileW(win::long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return fail(win::last_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in.h, &info)) return fail(win::last_error_text());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(win::last_error_text(ERROR_DIRECTORY));
  std::string content;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > 0 && size < (std::uint64_t{1} << 32)) content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(in.h, buffer, sizeof buffer, &n, nullptr)) return fail(win::last_error_text());
    if (n == 0) break;
    content.append(buffer, n);
  }
  return content;
}

Status ensure_private_dir(const std::filesystem::path& path) {
  const std::wstring target = win::long_path(path);
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return fail(win::last_error_text(err));
    if (const DWORD made = make_folders(target); made != 0) return fail(win::last_error_text(made));
    attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(win::last_error_text());
  }
  // Symbolic links and junctions alike are reparse points.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return fail(fmt::format("Refusing the folder {}: it is a symbolic link.", path_text(path)));
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(win::last_error_text(ERROR_DIRECTORY));
  return {};
}

}  // namespace zr::platform
