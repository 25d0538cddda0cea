#pragma once
// Writing a launcher file of another program (official launcher profiles,
// Prism Launcher and MultiMC instance files) whole, after a one-time backup.
#include <filesystem>
#include <string_view>

#include "installer/run/run_error.h"

namespace zr::launchers {

// "<name>.ziduravadurer-backup" beside `path`.
std::filesystem::path launcher_backup_path(const std::filesystem::path& path);

// Copies an existing file at `path` to its backup (through a flushed
// temporary sibling, so the backup is whole or absent) unless an earlier
// backup stands there, creates the parent folders and replaces the file with
// `content` (its UTF-8 bytes, nothing added). Fails with the texts of messages.h.
run::StepResult write_launcher_config(const std::filesystem::path& path, std::string_view content);

}  // namespace zr::launchers
