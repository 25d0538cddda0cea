/*
 * Replaces files through a temporary in the same folder, reads whole files, and checks or creates
 * folders. A replacement runs in a fixed order: create, set the mode, write, flush, close, rename,
 * flush the folder. A failure after the create, up to and including the rename, removes the
 * temporary and names the stage. Calls share only the counter behind temporary names, which is
 * atomic so that threads can draw names at once.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/text.h"
#include "platform/common/replace_sibling.h"
#include "platform/fd_io.h"

namespace zr::platform {
namespace {

std::atomic<unsigned> sibling_counter{0};

// Closes a descriptor on scope exit.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership, so the destructor does not close the number again after the system may
  // have reused it.
  int release() {
    int out = fd;
    fd = -1;
    return out;
  }
};

// A rename changes the folder, not the file, so without this flush a power cut could undo the new
// name. Errors are ignored because the replacement has already taken place. A bare file name has
// an empty parent, hence ".".
void sync_parent(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  Fd dir{::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  const unsigned n = sibling_counter.fetch_add(1, std::memory_order_relaxed);
  // The process id separates processes and the counter separates calls within one: process 4660
  // drawing number 2 gets ".12340002.tmp". The counter part repeats after 65536 names.
  const std::string suffix = fmt::format(".{:x}{:04x}.tmp", static_cast<unsigned>(::getpid()), n & 0xffffu);
  std::string name = path.filename().string();
  // A name the file system took must keep a temporary name it takes too: the
  // name is cut (never inside a UTF-8 sequence) so the whole fits in 255 bytes.
  constexpr std::size_t kNameMax = 255;
  if (name.size() + suffix.size() > kNameMax) {
    // With a 13-byte suffix 242 bytes may stay. If byte 242 continues a UTF-8 sequence, the cut
    // moves back to that sequence's first byte, and the whole character goes.
    std::size_t keep = kNameMax - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return path.parent_path() / (name + suffix);
}

std::optional<ReplaceFailure> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                           const ReplaceOptions& options) {
  mode_t mode = options.mode;
  bool exact = options.exact_mode;
  if (!options.keep_mode_of.empty()) {
    // Holds even when the file below is missing or not regular: `options.mode` is then applied
    // exactly.
    exact = true;
    struct stat info {};
    if (::stat(options.keep_mode_of.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      mode = info.st_mode & 07777;
  }
  auto failure = [](ReplaceStage stage, int err) {
    return ReplaceFailure{stage, {err, std::generic_category()}};
  };
  Fd out;
  std::filesystem::path temp;
  if (options.fixed_sibling) {
    temp = fixed_sibling_cleared(path);
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out.fd < 0) return failure(ReplaceStage::write_temporary, errno);
  }
  // O_EXCL refuses a name that exists, and only that refusal draws another name. With a fixed
  // sibling the descriptor is already open, so the loop does not run.
  for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
    temp = temporary_sibling(path);
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out.fd < 0 && errno != EEXIST) return failure(ReplaceStage::write_temporary, errno);
  }
  if (out.fd < 0) return failure(ReplaceStage::write_temporary, EEXIST);
  // `err` is taken by value, so the caller's errno is read before the close and unlink here can
  // overwrite it.
  auto abandon = [&](ReplaceStage stage, int err) {
    if (out.fd >= 0) ::close(out.release());
    ::unlink(temp.c_str());
    return failure(stage, err);
  };
  // The umask has narrowed the mode given to open: 0666 under umask 022 became 0644, and this
  // restores 0666. It comes before the write, so no content is stored under the wrong mode.
  if (exact && ::fchmod(out.fd, mode) != 0) return abandon(ReplaceStage::write_temporary, errno);
  if (write_all_fd(out.fd, bytes.data(), bytes.size()) != 0)
    return abandon(ReplaceStage::write_temporary, errno);
  // Flushed before the rename, or a power cut could leave the final name on incomplete content.
  if (options.sync && sync_fd_retrying(out.fd) != 0) return abandon(ReplaceStage::sync_temporary, errno);
  // Some file systems report a failed write only at close, so its result counts. The descriptor is
  // released first, which keeps `abandon` from closing it twice.
  if (::close(out.release()) != 0) return abandon(ReplaceStage::sync_temporary, errno);
  if (options.rename) {
    if (const std::error_code err = options.rename(temp, path)) {
      ::unlink(temp.c_str());
      return ReplaceFailure{ReplaceStage::rename, err};
    }
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    return abandon(ReplaceStage::rename, errno);
  }
  if (options.sync) sync_parent(path);
  return std::nullopt;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(base::os_error_text(errno));
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return fail(base::os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(base::os_error_text(EISDIR));
  std::string content;
  // The size is only a hint for the allocation. Reading goes on to the end, so a file that grows,
  // or one under /proc that reports size 0, is still read in full.
  if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = read_fd_retrying(in.fd, buffer, sizeof buffer);
    if (n < 0) return fail(base::os_error_text(errno));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

bool may_add_entries(const std::filesystem::path& folder) { return !add_entries_refusal(folder); }

std::error_code add_entries_refusal(const std::filesystem::path& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
  return {errno, std::system_category()};
}

bool is_own_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

Status ensure_private_dir(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return fail(base::os_error_text(errno));
    std::error_code ec;
    // Parents get ordinary permissions under the umask; only the last folder is made private.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(base::os_error_text(ec));
    // EEXIST is accepted because another process may have created the entry since the first look.
    // The second lstat then puts whatever is there through the same checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(base::os_error_text(errno));
    if (::lstat(path.c_str(), &info) != 0) return fail(base::os_error_text(errno));
  }
  if (S_ISLNK(info.st_mode)) {
    return fail(fmt::format("Refusing the folder {}: it is a symbolic link.", base::path_text(path)));
  }
  if (!S_ISDIR(info.st_mode)) return fail(base::os_error_text(ENOTDIR));
  if (info.st_uid != ::geteuid()) {
    return fail(fmt::format("Refusing the folder {}: it belongs to another user.", base::path_text(path)));
  }
  // The mask takes in the set-id and sticky bits, so 02700 is reset as well, and a narrower mode
  // such as 0500 is raised to 0700.
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    return fail(base::os_error_text(errno));
  return {};
}

}  // namespace zr::platform
