#include "platform/file_lock.h"

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The lock covers one byte far past any content: a Windows byte-range lock
// also stops other handles reading the range, and the lock file's text stays
// readable by anyone who wants to see who holds it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// FileDispositionInfoEx (Windows 10 1709), named only by newer headers.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() { close(); }

bool LockedFile::is_open() const { return handle_ != -1; }

std::string LockedFile::read_text(std::size_t limit) const {
  std::string text;
  char buffer[512];
  while (text.size() < limit) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(text.size());
    DWORD n = 0;
    if (!ReadFile(as_handle(handle_), buffer, sizeof buffer, &n, &at) || n == 0) break;
    text.append(buffer, n);
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

Status LockedFile::write_text(std::string_view text) {
  const HANDLE h = as_handle(handle_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
    return fail(win::last_error_text());
  for (std::size_t at = 0; at < text.size();) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    DWORD n = 0;
    if (!WriteFile(h, text.data() + at, static_cast<DWORD>(text.size() - at), &n, &where)) {
      return fail(win::last_error_text());
    }
    if (n == 0) return fail(win::last_error_text(ERROR_WRITE_FAULT));
    at += n;
  }
  return {};
}

bool LockedFile::still_at(const std::filesystem::path& path) const {
  win::Handle now(CreateFileW(win::long_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return now.valid() && same_file(as_handle(handle_), now.h);
}

void LockedFile::remove_and_close(const std::filesystem::path& path) {
  if (handle_ == -1) return;
  // Deleted through a handle of its own: the lock's handle asks for no delete
  // access, so readers that do not share delete can still open the file.
  win::Handle doomed(CreateFileW(win::long_path(path).c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (doomed.valid() && same_file(as_handle(handle_), doomed.h)) {
    // The name goes at once where the system allows it; otherwise when the last handle closes.
    FILE_DISPOSITION_INFO_EX now{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (!SetFileInformationByHandle(doomed.h, kDispositionInfoEx, &now, sizeof now)) {
      FILE_DISPOSITION_INFO on_close{TRUE};
      SetFileInformationByHandle(doomed.h, FileDispositionInfo, &on_close, sizeof on_close);
    }
  }
  doomed.reset();
  close();
}

void LockedFile::close() {
  if (handle_ == -1) return;
  CloseHandle(as_handle(handle_));
  handle_ = -1;
}

LockAttempt lock_file(const std::filesystem::path& path) {
  LockAttempt out;
  const std::wstring name = win::long_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    out.outcome = LockAttempt::Outcome::not_a_file;
    return out;
  }
  // Shared for delete too, so a holder can remove the file while others have it open.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 20 && h == INVALID_HANDLE_VALUE; ++attempt) {
    h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A file its holder is deleting refuses every open until the holder has closed it.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
      Sleep(5);
    else
      break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    out.error = win::last_error_text();
    return out;
  }
  out.file.handle_ = reinterpret_cast<std::intptr_t>(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    out.file.close();
    out.outcome = LockAttempt::Outcome::not_a_file;
    return out;
  }
  OVERLAPPED range{};
  range.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    const DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      out.file.close();
      out.outcome = LockAttempt::Outcome::held;
      return out;
    }
    // A file system without byte-range locks: the caller's record decides.
  }
  out.outcome = LockAttempt::Outcome::taken;
  return out;
}

}  // namespace zr::platform
