#include "installer/settings/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "installer/settings/file_ops.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"
#include "installer/text/text.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[512];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 4096) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

template <class T>
std::optional<T> number_after(std::string_view text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = text.data() + at + key.size();
  const char* end = text.data() + text.size();
  T value{};
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return std::nullopt;
  return value;
}

// True when `fd` is still the file at `path` (not released and replaced since it was opened).
bool still_at_path(int fd, const fs::path& path) {
  struct stat open_info {};
  struct stat path_info {};
  if (::fstat(fd, &open_info) != 0 || ::lstat(path.c_str(), &path_info) != 0) return false;
  return open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino;
}

}  // namespace

InstallLock::InstallLock(InstallLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstallLock::~InstallLock() { release(); }

void InstallLock::release() {
  if (fd_ < 0) return;
  // Deleted while still locked, so no one can take the file we are leaving.
  if (still_at_path(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::string install_lock_text(const platform::ProcessIdentity& owner) {
  return timestamp_compact() + "\npid=" + std::to_string(owner.pid) + "\nstarted=" + std::to_string(owner.start_time);
}

std::optional<platform::ProcessIdentity> install_lock_owner(const std::string& text) {
  auto pid = number_after<pid_t>(text, "\npid=");
  auto started = number_after<std::uint64_t>(text, "\nstarted=");
  if (!pid || !started || *pid <= 0) return std::nullopt;
  return platform::ProcessIdentity{*pid, *started};
}

Result<std::optional<InstallLock>> acquire_install_lock(const fs::path& game_dir) {
  if (auto made = ensure_dir(game_dir); !made) return fail(made.error());
  const fs::path path = install_lock_path(game_dir);
  const auto me = platform::current_process();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // A folder or a link in its place is nothing we made: held.
      if (errno == EISDIR || errno == ELOOP || errno == ENXIO) return std::optional<InstallLock>();
      return fail(os_error_text(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return std::optional<InstallLock>();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK || err == EINTR) {
        ::close(fd);
        return std::optional<InstallLock>();  // a live holder
      }
      // A file system without file locks: the recorded owner alone decides.
    }
    if (!still_at_path(fd, path)) {
      ::close(fd);  // released (and maybe taken again) meanwhile: look again
      continue;
    }
    // Nobody holds the file lock. A recorded owner that still runs without
    // holding it (another machine on a shared folder) keeps the lock.
    if (auto owner = install_lock_owner(read_all(fd)); owner && !(*owner == me) && platform::process_is_running(*owner)) {
      ::close(fd);
      return std::optional<InstallLock>();
    }
    const std::string text = install_lock_text(me);
    if (::ftruncate(fd, 0) != 0 || !write_all(fd, text)) {
      const int err = errno ? errno : EIO;
      ::unlink(path.c_str());
      ::close(fd);
      return fail(os_error_text(err));
    }
    return std::optional<InstallLock>(InstallLock(path, fd));
  }
  return std::optional<InstallLock>();
}

}  // namespace zr
