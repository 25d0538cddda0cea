#include "installer/launchers/config_writer.h"

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/launchers/file_replace.h"
#include "installer/launchers/messages.h"
#include "installer/settings/file_ops.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

run::RunError config_error(std::string_view format, const fs::path& path, const std::error_code& ec) {
  return run::RunError::failed(fmt::format(fmt::runtime(format), fmt::arg("path", base::path_text(path)),
                                           fmt::arg("err", base::os_error_text(ec))));
}

// Whether `backup` holds the one-time backup. Anything there, even a dangling
// link or a folder, counts, except an empty file: that is what a copy cut
// short leaves (backups are only ever renamed into place whole now, but
// earlier releases copied straight to the name), and an empty original lost
// to a second copy holds nothing.
bool holds_earlier_backup(const fs::path& backup) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(backup, ec);
  if (ec || status.type() == fs::file_type::not_found) return false;
  if (status.type() != fs::file_type::regular) return true;
  const auto size = fs::file_size(backup, ec);
  return ec || size > 0;
}

}  // namespace

fs::path launcher_backup_path(const fs::path& path) {
#ifdef _WIN32
  // Wide names are always whole characters here.
  fs::path name = path.filename();
  if (name.empty()) name = fs::path(msg::kFallbackConfigName);
#else
  std::string name = path.filename().native();
  if (name.empty() || !base::is_valid_utf8(name)) name = msg::kFallbackConfigName;
#endif
  name += msg::kBackupSuffix;
  return path.parent_path() / name;
}

run::StepResult write_launcher_config(const fs::path& path, std::string_view content) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    const fs::path backup = launcher_backup_path(path);
    if (!holds_earlier_backup(backup)) {
      if (auto err = copy_through_temporary(path, backup)) return config_error(msg::kBackupFailed, path, err);
    }
  }

  if (path.has_parent_path()) {
    if (auto made = settings::ensure_dir(path.parent_path()); !made)
      return run::RunError::failed(made.error());
  }

  const fs::path target = platform::write_destination(path);
  auto failure = replace_through_temporary(target, content);
  if (!failure) return {};
  // A temporary that could not be written or synced says the disk is full or
  // failing: writing over the player's file then could only cut it short.
  if (failure->stage != platform::ReplaceStage::rename)
    return config_error(msg::kWriteFailed, path, failure->error);
  // The rename can be refused where the in-place write is not (a file held open
  // without delete sharing); the bytes and the texts stay the same.
  if (auto err = write_in_place(target, content)) return config_error(msg::kWriteFailed, path, err);
  return {};
}

}  // namespace zr::launchers
