/*
 * Writes launcher files either by a rename over the target or directly into it. Both rename routes
 * share the options of launcher_options and differ in where the permission bits come from and
 * whether the test rename applies. Errors come back as values; the one piece of shared state is
 * the atomic rename override.
 */
#include "installer/launchers/file_replace.h"

#include <atomic>
#include <cerrno>
#include <string>

#include "installer/launchers/file_read.h"
#include "platform/fd_io.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

// Reads errno, so it has to run right after the failing call, before another call can overwrite
// it.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::atomic<platform::RenameFunction> g_rename{nullptr};

// Through "<name>.tmp", flushed, the mode taken from `mode_of` (0644 when it is no file).
platform::ReplaceOptions launcher_options(const fs::path& mode_of) {
  return {.mode = 0644, .exact_mode = true, .sync = true, .fixed_sibling = true, .keep_mode_of = mode_of};
}

}  // namespace

std::optional<platform::ReplaceFailure> replace_through_temporary(const fs::path& target,
                                                                  std::string_view bytes) {
  // The target itself supplies the mode, so an existing file keeps its own permission bits.
  platform::ReplaceOptions options = launcher_options(target);
  options.rename = g_rename.load();
  return platform::replace_file(target, bytes, options);
}

std::error_code copy_through_temporary(const fs::path& source, const fs::path& destination) {
  std::string bytes;
  if (auto err = read_file_bytes(source, bytes, kDocumentFileLimit)) return err;
  // A new name nobody holds open: the test knob for a held file does not apply.
  auto failure = platform::replace_file(destination, bytes, launcher_options(source));
  return failure ? failure->error : std::error_code{};
}

std::error_code write_in_place(const fs::path& target, std::string_view bytes) {
  // O_TRUNC empties the file before the first byte is written, so a failure further down leaves it
  // cut short.
  const int fd = platform::open_fd(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return last_error();
  std::error_code err;
  if (platform::write_all_fd(fd, bytes.data(), bytes.size()) != 0 || platform::sync_fd_retrying(fd) != 0)
    err = last_error();
  // The descriptor is closed on the error path too, and an earlier write or flush error wins over
  // a close error.
  if (platform::close_fd(fd) != 0 && !err) err = last_error();
  return err;
}

platform::RenameFunction set_rename_function_for_testing(platform::RenameFunction rename) {
  return g_rename.exchange(rename);
}

}  // namespace zr::launchers
