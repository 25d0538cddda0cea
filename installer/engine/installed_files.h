#pragma once
// What the program itself put into the game folder, and the shrinking of the
// backups that this knowledge allows. Each install records, before it copies
// anything, the path, size and SHA-256 of every file it installs; once an
// install, uninstall or switch has succeeded, a file in a backup whose bytes
// are exactly what an install recorded for its path is the pack's (the pack
// gives it back) and is removed. Everything else in the backups is the
// player's: it is kept, moved to one place, a folder per date.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

struct InstalledFile {
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

// Paths relative to the game folder, '/'-separated ("mods/a.jar", "options.txt").
using InstalledFiles = std::map<std::string, InstalledFile>;

// The SHA-256 of a file's content as lower-case hex; none when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path);

// `installed-files` in the backups folder: one record per install.
std::filesystem::path installed_records_dir(const std::filesystem::path& game_dir);

// `player-files` in the backups folder: what the backups held of the player's.
std::filesystem::path player_files_dir(const std::filesystem::path& game_dir);

// Records what this run installs (the modpack folders and options.txt of the
// extracted folder, as far as the run's steps put them in place, and the
// version marker), before the copy begins; the record's path is kept in the
// context. Failures are the run's: without the record a later shrink could not
// tell the pack's files from the player's.
run::StepResult record_installed_files(run::RunContext& ctx);

// After a successful install, uninstall or switch (the caller holds the lock):
// removes from every backup of a managed entry the files an install recorded,
// moves what is left to `player-files/<stamp>/`, and removes empty backups.
// `keep_record`, when given, becomes the only record left (the install that
// just succeeded); every earlier one goes, as no backup needs it any more.
// Errors leave things as they are for a later run.
void shrink_backups(const std::filesystem::path& game_dir,
                    const std::optional<std::filesystem::path>& keep_record = std::nullopt);

}  // namespace zr::engine
