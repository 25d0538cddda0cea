#include "installer/engine/cut_run_leftovers.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "installer/engine/backups.h"
#include "installer/run/engine_paths.h"
#include "installer/settings/game_folder_names.h"
#include "installer/settings/paths.h"
#include "platform/dir_walk.h"
#include "platform/path_arg.h"
#include "platform/process_identity.h"

namespace zr::engine {

namespace fs = std::filesystem;

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The part before the temporary suffix, or empty when the name has none.
std::string_view temporary_base(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return {};
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return stem.substr(0, dot);
}

// The names at the top of the game folder whose writers use temporary siblings.
bool is_program_entry(std::string_view name) {
  for (auto entry : managed_entries())
    if (name == entry) return true;
  return name == settings::kInstallLockFileName || name == settings::kResumeProgressFileName ||
         name == settings::kBackupsFolderName;
}

bool is_backup_of_entry(std::string_view name) {
  const std::size_t at = name.find(settings::kBackupSuffix);
  return at != std::string_view::npos && is_program_entry(name.substr(0, at));
}

void collect_under(const fs::path& root, std::vector<fs::path>& out) {
  platform::walk_tree(root, [&](const platform::WalkEntry& entry) {
    if (entry.kind == platform::EntryKind::symlink) return platform::WalkAction::next;
    if (is_abandoned_temporary(platform::path_arg(entry.path.filename()))) {
      out.push_back(entry.path);
      return platform::WalkAction::skip_children;
    }
    return platform::WalkAction::next;
  });
}

}  // namespace

bool is_abandoned_temporary(std::string_view name) {
  const std::string_view base = temporary_base(name);
  if (base.empty()) return false;
  // <base>.<hex pid><4 hex counter>.tmp
  const std::string_view digits = name.substr(base.size() + 1, name.size() - base.size() - 5);
  if (digits.size() < 5 || digits.size() > 12) return false;
  for (char c : digits)
    if (!is_hex(c)) return false;
  std::uint64_t pid = 0;
  for (char c : digits.substr(0, digits.size() - 4))
    pid = pid * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  if (pid == 0 || pid > 0x7fffffff) return false;
  const auto owner = static_cast<pid_t>(pid);
  // This process's own writers may still be at work on another thread.
  if (owner == platform::current_process().pid) return false;
  return !platform::process_start_time(owner).has_value();
}

void remove_cut_run_leftovers(const fs::path& game_dir) {
  std::vector<fs::path> abandoned;
  std::error_code ec;
  for (fs::directory_iterator it(game_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::path_arg(it->path().filename());
    const std::string_view base = temporary_base(name);
    // Beside an entry, or beside a backup of one (a copy into it cut short).
    if (!base.empty() && (is_program_entry(base) || is_backup_of_entry(base)) &&
        is_abandoned_temporary(name)) {
      abandoned.push_back(it->path());
    } else if (is_backup_of_entry(name) && !fs::is_symlink(it->symlink_status(ec))) {
      collect_under(it->path(), abandoned);
    }
  }
  for (auto folder : modpack_folders()) {
    if (!fs::is_symlink(fs::symlink_status(game_dir / folder, ec)))
      collect_under(game_dir / folder, abandoned);
  }
  // The backups folder may be a link to another volume; what is in it is still ours.
  collect_under(run::backups_dir(game_dir), abandoned);
  for (const auto& path : abandoned) fs::remove_all(path, ec);
}

}  // namespace zr::engine
