#pragma once
// The backups folder, the two snapshots, the mode marker and the managed
// entries of the game folder; the backup step and the version-marker step.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/run/engine_paths.h"
#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// The entries a snapshot carries, in processing order (settings::kManagedEntryNames).
const std::array<std::string_view, 12>& managed_entries();
// Their first six: the modpack folders that install and uninstall back up.
const std::array<std::string_view, 6>& modpack_folders();

// True for vanilla mode; never fails.
bool read_mode_marker(const std::filesystem::path& game_dir);
// Writes "1\n" (vanilla) or "0\n" (modpack), replacing the file whole.
run::StepResult write_mode_marker(const std::filesystem::path& game_dir, bool vanilla);

// Rebuilds `snapshot` whole from the game folder's managed entries (links kept
// as links); the new snapshot replaces the old one only once complete.
run::StepResult refresh_snapshot(const std::filesystem::path& game_dir,
                                 const std::filesystem::path& snapshot);

// A backup name for `name` in the game folder not yet taken: `<name>_backup_<stamp>`,
// with "-2", "-3", ... when a backup of the same second exists.
std::filesystem::path fresh_backup_target(const std::filesystem::path& game_dir, std::string_view name);

enum class BackupKind { copy, move };
// Puts the player's file `name` of the game folder (when it is a plain file)
// into a fresh backup of its own, as a copy or by moving it; logs it.
run::StepResult back_up_file(run::RunContext& ctx, std::string_view name, BackupKind kind);

// The journal of a run that changed (or may have changed) the game folder's
// managed entries since the mode marker last described them: written before
// install step 4 or uninstall step 2 moves anything, removed once install step
// 8 or a mode switch has written the marker. While it exists the folder's
// entries are no snapshot of either mode, whatever the marker or version say.
std::filesystem::path run_journal_path(const std::filesystem::path& game_dir);
bool has_run_journal(const std::filesystem::path& game_dir);
struct RunJournal {
  bool uninstall = false;
  // An install that began in vanilla mode, and whether it has brought the
  // modpack mode's options, server list and markers back from the modpack
  // snapshot yet.
  bool from_vanilla = false;
  bool restored = false;
};
// The journal's content; none when there is none. One that cannot be read
// counts as an install's.
std::optional<RunJournal> read_run_journal(const std::filesystem::path& game_dir);
run::StepResult write_run_journal(const run::RunContext& ctx, const RunJournal& journal = {});
void remove_run_journal(const std::filesystem::path& game_dir);

// True when the mode marker exists as a file (whatever mode it names).
bool mode_marker_present(const std::filesystem::path& game_dir);

// True when the game folder holds what its modpack snapshot was taken from: a
// completed install or switch left it in modpack mode and no run has touched
// it since.
bool folder_mirrors_modpack_snapshot(const std::filesystem::path& game_dir);

// The byte total of each modpack folder of the run's game folder.
std::vector<std::pair<std::string, std::uint64_t>> sum_backup_folder_sizes(const run::RunContext& ctx);

// Moves every modpack folder present aside to <name>_backup_<stamp>, with
// byte-weighted progress under the current step.
run::StepResult step_backup_existing_folders(run::RunContext& ctx);

// Install step 8 except its complete_step: version marker, modpack snapshot,
// mode marker. A modpack snapshot that is the only copy of its files (see
// RunContext) is first moved whole into a backup of this run.
run::StepResult step_write_installed_version(run::RunContext& ctx);

}  // namespace zr::engine
