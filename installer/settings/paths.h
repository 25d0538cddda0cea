#pragma once
// Where the system's own files lie: the default game folder, the resume record
// and lock file in the game folder (adopting the older product's names), the
// work folders under the temporary folder, and the game-folder tests.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/settings/game_folder_names.h"

namespace zr::settings {

inline constexpr std::string_view kMinecraftFolderName = ".minecraft";
inline constexpr std::string_view kWorkRootName = "ziduravadurer_work";
inline constexpr std::string_view kRunDirPrefix = "run_";

// The default game folder as text: APPDATA/.minecraft, else ~/.minecraft, else
// ".minecraft". Neither created nor checked.
std::string default_minecraft_dir();

// The resume record's path in `game_dir`, after adopting the older name.
std::filesystem::path resume_progress_path(const std::filesystem::path& game_dir);

// The install lock's path in `game_dir`, after adopting the older name.
std::filesystem::path install_lock_path(const std::filesystem::path& game_dir);

// Renames `legacy_path` to `current_path` when nothing (not even a link) holds
// the current name and the older one holds an entry or a link to one. Never fails.
void adopt_legacy_path(const std::filesystem::path& legacy_path, const std::filesystem::path& current_path);

// The temporary folder joined with the work root name; made private to this
// user (0700) when possible. Never fails.
std::filesystem::path work_root_dir();

// A new folder of this run in the work root: "run_", timestamp_compact(), "-"
// and a suffix no other run uses. Refuses a work root that is a symlink or
// belongs to another user.
Result<std::filesystem::path> create_run_work_dir();

// The process that made a run folder of create_run_work_dir; none for a name
// of another form.
std::optional<pid_t> run_work_dir_owner(const std::filesystem::path& run_dir);

// Removes the work root with everything in it, when it is ours. Never fails.
void remove_work_root();

// True when `folder` holds mods, config, options.txt or servers.dat (file or
// folder), the mode marker of an install or switch of this program (a folder
// it set up stays one: the vanilla snapshot may hold none of those), or the
// trace of a mode switch or install that was cut off while those were away.
bool looks_like_minecraft_dir(const std::filesystem::path& folder);

// The trimmed text when it is a game folder, else its .minecraft sub-folder when
// that is one, else none (also for blank text).
std::optional<std::filesystem::path> minecraft_dir_candidate(std::string_view text);

}  // namespace zr::settings
