/*
 * Gives Win32 file access a POSIX shape: descriptors, byte counts, and -1 with errno set on
 * failure. open_fd creates a Win32 handle and wraps it in a C runtime descriptor; plain reads,
 * writes and closing then go through the runtime, while positioned I/O, syncing and queries fetch
 * the handle back and call Win32 directly.
 */
#include "platform/fd_io.h"

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// The C runtime's errno for the Win32 errors a file call meets.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // held open by another program
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    default:
      return EIO;
  }
}

// The handle is borrowed: the descriptor still owns it, so callers here must not close it.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Caps one transfer at 1 GiB, which fits both a DWORD and the runtime's int result. A 3 GiB
// request therefore moves at most 1 GiB, and callers must loop on the returned count.
DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

int open_fd(const std::filesystem::path& path, int flags, int /*mode*/) {
  DWORD access = 0;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      access = GENERIC_WRITE;
      break;
    case O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    // O_RDONLY is 0 in the C runtime, so read-only has no bit to match and lands here.
    default:
      access = GENERIC_READ;
      break;
  }
  DWORD disposition = OPEN_EXISTING;
  // Order matters: O_EXCL is tested before O_TRUNC, so O_CREAT | O_EXCL | O_TRUNC still fails on
  // an existing file instead of emptying it.
  if ((flags & O_CREAT) && (flags & O_EXCL))
    disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC))
    disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT)
    disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    disposition = TRUNCATE_EXISTING;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  // Opens a link itself rather than its target, so the check after opening can see it and refuse
  // with ELOOP.
  if (flags & kOpenNoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(win::long_path(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved first, because the attribute query below can overwrite the thread's last error.
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file; say so as POSIX does.
    const DWORD found = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(win::long_path(path).c_str())
                                                     : INVALID_FILE_ATTRIBUTES;
    errno = found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : errno_of(error);
    return -1;
  }
  if (flags & kOpenNoFollow) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  int crt = _O_BINARY | _O_NOINHERIT;
  // The runtime seeks to the end before each write_fd. pwrite_fd bypasses the runtime and writes
  // at its own offset even on such a descriptor.
  if (flags & O_APPEND) crt |= _O_APPEND;
  if ((flags & (O_WRONLY | O_RDWR)) == 0) crt |= _O_RDONLY;
  // On success the descriptor takes over the handle and close_fd releases both. On failure
  // ownership stays here, hence the CloseHandle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int close_fd(int fd) { return _close(fd); }

ssize_t read_fd(int fd, void* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(chunk(size)));
}

ssize_t write_fd(int fd, const void* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(chunk(size)));
}

ssize_t pread_fd(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  // The 64-bit offset is split in two: 0x100000010 gives Offset 0x10 and OffsetHigh 1. On a
  // synchronous handle the call also moves the file position, so a later read_fd continues after
  // these bytes.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buffer, chunk(size), &got, &at)) {
    const DWORD err = GetLastError();
    // A positioned read at or past the end fails with this error, while POSIX callers expect a
    // count of 0.
    if (err == ERROR_HANDLE_EOF) return 0;
    errno = errno_of(err);
    return -1;
  }
  return static_cast<ssize_t>(got);
}

ssize_t pwrite_fd(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  if (!WriteFile(handle_of(fd), data, chunk(size), &put, &at)) {
    errno = errno_of(GetLastError());
    return -1;
  }
  return static_cast<ssize_t>(put);
}

int sync_fd(int fd) {
  // Flushing needs write access, so a descriptor opened read-only fails here.
  if (FlushFileBuffers(handle_of(fd))) return 0;
  errno = errno_of(GetLastError());
  return -1;
}

std::int64_t fd_size(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(fd), &size)) {
    errno = errno_of(GetLastError());
    return -1;
  }
  return size.QuadPart;
}

FdKind fd_kind(int fd) {
  const HANDLE h = handle_of(fd);
  // Pipes and character devices are no disk files.
  if (GetFileType(h) != FILE_TYPE_DISK) return FdKind::other;
  BY_HANDLE_FILE_INFORMATION info{};
  // A failed query also reports other, so this function has no separate error result.
  if (!GetFileInformationByHandle(h, &info)) return FdKind::other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FdKind::directory : FdKind::regular;
}

ssize_t copy_fd_range(int, std::uint64_t*, int, std::uint64_t*, std::size_t) {
  // Always refuses, so a caller has to copy through reads and writes instead.
  errno = ENOSYS;
  return -1;
}

int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Copying is not allowed as a fallback, so a move to another volume fails and errno_of turns
  // that into EXDEV.
  if (MoveFileExW(win::long_path(from).c_str(), win::long_path(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return 0;
  errno = errno_of(GetLastError());
  return -1;
}

std::filesystem::path long_form(const std::filesystem::path& path) {
  return std::filesystem::path(win::long_path(path));
}

int remove_file(const std::filesystem::path& path) {
  if (DeleteFileW(win::long_path(path).c_str())) return 0;
  errno = errno_of(GetLastError());
  return -1;
}

}  // namespace zr::platform
