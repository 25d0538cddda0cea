#pragma once
// The installed-version marker in the game folder and the version texts built
// on it ("none" stands for nothing installed; beta versions carry "BETA-").
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/settings/game_folder_names.h"

namespace zr::settings {

// The installed version, or "none". Never fails.
std::string read_installed_version(const std::filesystem::path& game_dir);

// The version a marker's content stands for, or "none".
std::string installed_version_from_text(std::string_view content);

// Writes the marker (folder created) through a temporary sibling and a rename.
Status write_installed_version(const std::filesystem::path& game_dir, std::string_view version);

// The exact bytes of a marker for `version` (trimmed).
std::string version_marker_text(std::string_view version);

// Drops one leading "BETA-" or "BETA " (any case) and trims.
std::string strip_beta_prefix(std::string_view text);

// The form compared for equality; empty when nothing is installed.
std::string comparable_version(std::string_view version, std::string_view channel);

// The form shown to the player ("BETA-" prefix in the beta channel, "none").
std::string display_version(std::string_view version, std::string_view channel);

}  // namespace zr::settings
