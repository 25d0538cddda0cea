#pragma once
// File descriptors on every system: opened by path (on Windows through the
// wide, long-path form, in binary mode, shared for read, write and delete, and
// not inherited), with positional reads and writes and a flush to disk. Errors
// are left in errno for os_error_text.
#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace zr::platform {

// Refuse to open through a symbolic link (or, on Windows, any reparse point).
#ifdef _WIN32
inline constexpr int kOpenNoFollow = 0x40000000;
#else
inline constexpr int kOpenNoFollow = O_NOFOLLOW;
#endif

// Open without waiting: a named pipe opens at once, and a terminal never
// becomes the controlling one (no effect on Windows, which has neither here).
#ifdef _WIN32
inline constexpr int kOpenNonBlocking = 0;
#else
inline constexpr int kOpenNonBlocking = O_NONBLOCK | O_NOCTTY;
#endif

// `flags` are the POSIX O_* flags (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_EXCL,
// O_TRUNC, O_APPEND), kOpenNoFollow and kOpenNonBlocking; close-on-exec is always added.
int open_fd(const std::filesystem::path& path, int flags, int mode = 0644);
int close_fd(int fd);
ssize_t read_fd(int fd, void* buffer, std::size_t size);
ssize_t write_fd(int fd, const void* data, std::size_t size);
ssize_t pread_fd(int fd, void* buffer, std::size_t size, std::uint64_t offset);
ssize_t pwrite_fd(int fd, const void* data, std::size_t size, std::uint64_t offset);
int sync_fd(int fd);
// The loops every caller needs around those: a read or a flush retried when a
// signal cuts it (bytes read, 0 at the end, or -1 with errno), and a write of
// every byte, retried the same way and continued after a short write (0, or -1
// with errno; EIO when the system takes no byte at all).
ssize_t read_fd_retrying(int fd, void* buffer, std::size_t size);
ssize_t pread_fd_retrying(int fd, void* buffer, std::size_t size, std::uint64_t offset);
int sync_fd_retrying(int fd);
int write_all_fd(int fd, const void* data, std::size_t size);
int pwrite_all_fd(int fd, const void* data, std::size_t size, std::uint64_t offset);
// The size of the open file, or -1.
std::int64_t fd_size(int fd);
// What the open descriptor reads from; `other` (a pipe, device, socket) also
// when that cannot be told.
enum class FdKind { regular, directory, other };
FdKind fd_kind(int fd);
// Copies inside the kernel where the system can (copy_file_range); -1 with
// errno ENOSYS where it cannot, so callers copy through a buffer. A null offset
// uses and moves the descriptor's own position.
ssize_t copy_fd_range(int in, std::uint64_t* in_offset, int out, std::uint64_t* out_offset, std::size_t size);
// True when copy_fd_range's errno says the kernel cannot copy between these two
// descriptors (another filesystem, no support, an output opened for appending)
// and a copy through a buffer may still work.
bool kernel_copy_unavailable(int error);

// Renames `from` over `to`, replacing a file there: 0, or -1 with errno (EXDEV
// when they are on different volumes).
int rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file: 0, or -1 with errno.
int remove_file(const std::filesystem::path& path);

// The form of `path` that reaches past MAX_PATH on Windows (\\?\C:\..., absolute
// and normalised); the path itself elsewhere.
std::filesystem::path long_form(const std::filesystem::path& path);

}  // namespace zr::platform
