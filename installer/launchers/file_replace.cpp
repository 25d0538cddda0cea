#include "installer/launchers/file_replace.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "installer/launchers/file_read.h"
#include "platform/fd_io.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code plain_rename(const fs::path& from, const fs::path& to) {
  return platform::rename_over(from, to) == 0 ? std::error_code{} : last_error();
}

std::atomic<RenameFunction> g_rename{&plain_rename};

// Owns one open descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) platform::close_fd(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  std::error_code close() {
    if (fd_ < 0) return {};
    int fd = fd_;
    fd_ = -1;
    return platform::close_fd(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = platform::write_fd(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code sync(int fd) {
  while (platform::sync_fd(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

fs::path write_destination(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return path;
  // Only a file (or a file still to be made) is written through the link: the
  // replacement must never be renamed over a device or a pipe it points at.
  const fs::file_status target = fs::status(resolved, ec);
  if (!fs::is_regular_file(target) && fs::exists(target)) return path;
  return resolved;
}

fs::path temporary_sibling(const fs::path& target) {
  fs::path tmp = target;
  tmp += ".tmp";
  return tmp;
}

namespace {

// The permission bits of the regular file at `path`, else `fallback`.
mode_t mode_of(const fs::path& path, mode_t fallback) {
#ifndef _WIN32
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
#else
  (void)path;
#endif
  return fallback;
}

// Writes `bytes` to the temporary sibling of `target` with `mode`, flushes it
// and renames it over `target` with `rename`.
std::optional<ReplaceFailure> write_beside_and_rename(const fs::path& target, std::string_view bytes,
                                                      [[maybe_unused]] mode_t mode, RenameFunction rename) {
  const fs::path tmp = temporary_sibling(target);
  std::error_code ec;
  // A sibling left by a cut run is ours; a folder there is not, and makes the open fail.
  auto tmp_status = fs::symlink_status(tmp, ec);
  if (fs::is_regular_file(tmp_status) || fs::is_symlink(tmp_status)) remove_quietly(tmp);

  Fd fd(platform::open_fd(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!fd.valid()) return ReplaceFailure{ReplaceStage::write_temporary, last_error()};
  auto failed = [&](ReplaceStage stage, std::error_code error) {
    fd.close();
    remove_quietly(tmp);
    return ReplaceFailure{stage, error};
  };
  if (auto err = write_all(fd.get(), bytes)) return failed(ReplaceStage::write_temporary, err);
#ifndef _WIN32
  // The replacement keeps the old file's mode; on Windows it takes the folder's access list.
  if (::fchmod(fd.get(), mode) != 0) return failed(ReplaceStage::write_temporary, last_error());
#endif
  if (auto err = sync(fd.get())) return failed(ReplaceStage::sync_temporary, err);
  if (auto err = fd.close()) return failed(ReplaceStage::sync_temporary, err);
  if (auto err = rename(tmp, target)) {
    remove_quietly(tmp);
    return ReplaceFailure{ReplaceStage::rename, err};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReplaceFailure> replace_through_temporary(const fs::path& target, std::string_view bytes) {
  return write_beside_and_rename(target, bytes, mode_of(target, 0644), g_rename.load());
}

std::error_code copy_through_temporary(const fs::path& source, const fs::path& destination) {
  std::string bytes;
  if (auto err = read_file_bytes(source, bytes, kDocumentFileLimit)) return err;
  // A new name nobody holds open: the test knob for a held file does not apply.
  auto failure = write_beside_and_rename(destination, bytes, mode_of(source, 0644), &plain_rename);
  return failure ? failure->error : std::error_code{};
}

std::error_code write_in_place(const fs::path& target, std::string_view bytes) {
  Fd fd(platform::open_fd(target, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!fd.valid()) return last_error();
  if (auto err = write_all(fd.get(), bytes)) return err;
  if (auto err = sync(fd.get())) return err;
  return fd.close();
}

RenameFunction set_rename_function_for_testing(RenameFunction rename) {
  return g_rename.exchange(rename ? rename : &plain_rename);
}

}  // namespace zr::launchers
