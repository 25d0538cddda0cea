#pragma once
// Per-user folders. Each one honours its Windows variable when that is set and
// otherwise falls back to the Linux counterpart (on Windows: the known folder).
#include <filesystem>
#include <optional>

namespace zr::platform {

// The user's home folder: $HOME, else the password database; none when neither gives one.
std::optional<std::filesystem::path> home_dir();

// The roaming application-data folder: APPDATA, else $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> roaming_data_dir();

// The local application-data folder: LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> local_data_dir();

// The Linux per-user data folder ($XDG_DATA_HOME, else ~/.local/share), whatever
// LOCALAPPDATA says: where Linux builds of other programs keep their data.
std::optional<std::filesystem::path> xdg_data_dir();

// The base of download caches: LOCALAPPDATA, else $XDG_CACHE_HOME, else ~/.cache.
std::optional<std::filesystem::path> user_cache_dir();

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

}  // namespace zr::platform
