#include "installer/settings/paths.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <random>
#include <system_error>

#include "base/text.h"
#include "installer/settings/timestamps.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process_identity.h"
#include "platform/user_dirs.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

fs::path adopted(const fs::path& game_dir, std::string_view legacy_name, std::string_view current_name) {
  fs::path current = game_dir / current_name;
  adopt_legacy_path(game_dir / legacy_name, current);
  return current;
}

}  // namespace

std::string default_minecraft_dir() {
  if (auto appdata = platform::env_var_utf8("APPDATA")) {
    return base::path_text(base::path_from_utf8(*appdata) / kMinecraftFolderName);
  }
  if (auto home = platform::home_dir()) return base::path_text(*home / kMinecraftFolderName);
  return std::string(kMinecraftFolderName);
}

void adopt_legacy_path(const fs::path& legacy_path, const fs::path& current_path) {
  std::error_code ec;
  // Whatever holds the current name stays, even a dangling link: the rename
  // would replace it. A dangling link under the older name holds nothing to
  // carry over, and adopted it would stand where the current entry is made.
  const auto current = fs::symlink_status(current_path, ec);
  if (!fs::status_known(current) || fs::exists(current)) return;
  if (!exists_following_links(legacy_path)) return;
  fs::rename(legacy_path, current_path, ec);
}

fs::path resume_progress_path(const fs::path& game_dir) {
  return adopted(game_dir, kLegacyResumeProgressFileName, kResumeProgressFileName);
}

fs::path install_lock_path(const fs::path& game_dir) {
  return adopted(game_dir, kLegacyInstallLockFileName, kInstallLockFileName);
}

fs::path work_root_dir() {
  fs::path root = platform::temp_dir() / kWorkRootName;
  (void)platform::ensure_private_dir(root);
  return root;
}

Result<fs::path> create_run_work_dir() {
  fs::path root = platform::temp_dir() / kWorkRootName;
  // The temporary folder may be shared by all users: only a folder that is
  // ours alone may hold the archive and its extracted files.
  if (auto status = platform::ensure_private_dir(root); !status.ok()) return std::move(status).take_failure();
  // The stamp has one-second resolution: a suffix of our own, and an exclusive
  // create, keep two runs of the same second (two game folders, two
  // processes) out of each other's folder.
  const std::string base = std::string(kRunDirPrefix) + timestamp_compact() + "-";
  std::random_device entropy;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // The process id names the owner, so a folder left by a killed run can be
    // told from one another process is still using.
    fs::path run = root / (base + fmt::format("{}-{:08x}", platform::current_process().pid,
                                              static_cast<std::uint32_t>(entropy())));
    std::error_code ec;
    if (fs::create_directory(run, ec)) return run;
    if (ec) return fail(base::os_error_text(ec));
  }
  return fail(base::os_error_text(EEXIST));
}

void remove_work_root() {
  fs::path root = work_root_dir();
  // Never empty a folder that is not our own (a planted link or another user's).
  if (!platform::ensure_private_dir(root).ok()) return;
  std::error_code ec;
  fs::remove_all(root, ec);
}

namespace {

// A mode switch or an install cut off while the game folder's entries were
// away: the folder is still a game folder, and the next switch or run puts
// them back.
bool holds_unfinished_operation(const fs::path& folder) {
  for (auto backups : {kBackupsFolderName, kLegacyBackupsFolderName}) {
    std::error_code ec;
    const fs::path dir = folder / backups;
    if (!fs::is_directory(dir, ec)) continue;
    if (fs::exists(dir / kRunJournalFileName, ec)) return true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind(kStagingRootPrefix, 0) == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool looks_like_minecraft_dir(const fs::path& folder) {
  for (auto name : kGameFolderMarkerNames) {
    std::error_code ec;
    const auto status = fs::status(folder / name, ec);
    if (!ec && (fs::is_directory(status) || fs::is_regular_file(status))) return true;
  }
  for (auto name : {kModeMarkerFileName, kLegacyModeMarkerFileName}) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(folder / name, ec))) return true;
  }
  return holds_unfinished_operation(folder);
}

std::optional<pid_t> run_work_dir_owner(const fs::path& run_dir) {
  // run_<YYYYMMDD>_<HHMMSS>-<pid>-<suffix>
  const std::string name = run_dir.filename().string();
  const std::size_t stamp_end = kRunDirPrefix.size() + 15;
  if (name.rfind(kRunDirPrefix, 0) != 0 || name.size() <= stamp_end + 1 || name[stamp_end] != '-') {
    return std::nullopt;
  }
  const std::size_t pid_end = name.find('-', stamp_end + 1);
  if (pid_end == std::string::npos) return std::nullopt;
  pid_t pid = 0;
  for (std::size_t i = stamp_end + 1; i < pid_end; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return std::nullopt;
    pid = pid * 10 + (name[i] - '0');
  }
  if (pid <= 0) return std::nullopt;
  return pid;
}

std::optional<fs::path> minecraft_dir_candidate(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return std::nullopt;
  // A NUL would cut the path short at the system call; a relative text would
  // be looked up in whatever the working folder is.
  if (trimmed.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path folder = base::path_from_utf8(trimmed);
  if (!folder.is_absolute()) return std::nullopt;
  if (looks_like_minecraft_dir(folder)) return folder;
  fs::path nested = folder / kMinecraftFolderName;
  if (looks_like_minecraft_dir(nested)) return nested;
  return std::nullopt;
}

}  // namespace zr::settings
