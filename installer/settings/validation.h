#pragma once
// The checks run before an install (paths, memory) and the game-folder lookups
// of a typed folder text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/environment_records.h"
#include "installer/records/installer_settings.h"

namespace zr::settings {

// Errors (blocking) and warnings of a settings record as the interface sent it.
// Changes nothing on disk: a missing game folder that could be made is a warning.
records::PathValidation validate_settings_paths(const records::InstallerSettings& settings);

// The memory error when the machine's total memory is known, or none.
std::optional<std::string> validate_memory(std::uint64_t system_ram_bytes, std::uint32_t memory_mib);

// Why a game-folder text cannot name a game folder: blank, holding U+0000, or
// relative (it would land in the process's working folder). None when it can.
std::optional<std::string_view> game_folder_text_problem(std::string_view text);

// True when a path setting (game folder, local archive, 7-Zip, Java, launcher
// data root) holds U+0000, which would cut the path at the system call.
bool settings_paths_have_nul(const records::InstallerSettings& settings);

// The game folder for a typed text, or "Minecraft directory is required." /
// the select-the-folder text.
Result<std::filesystem::path> require_minecraft_dir(std::string_view text);

// The game folder found for the text, as text; else the trimmed text.
std::string normalize_minecraft_dir_text(std::string_view text);

// Which folder a typed text stands for.
records::McDirResolution resolve_minecraft_dir(std::string_view user_selected_dir);

// Default folder, settings file, stored settings, installed version, Java and
// resume file in one record. Never fails.
records::EnvironmentScan collect_environment_scan();

}  // namespace zr::settings
