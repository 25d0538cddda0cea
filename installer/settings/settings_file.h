#pragma once
// settings.json: its location (and the older product's file, only ever read),
// the defaults, reading that never fails, normalisation, writing, the release
// channel's default sources and the effective settings of a plan or run.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/installer_settings.h"

namespace zr::settings {

inline constexpr std::string_view kSettingsFolderName = "veldrastansmpapp";
inline constexpr std::string_view kLegacySettingsFolderName = "zorurerir";
inline constexpr std::string_view kSettingsFileName = "settings.json";

// The largest settings.json that loading reads (a settings file is a few KiB).
// Saving refuses a larger one, so whatever is saved loads back.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{4} << 20;

// <roaming folder>/veldrastansmpapp/settings.json (roaming: APPDATA, else the
// XDG config folder, else ~/.config; relative .config/... when no home is found).
std::string settings_path();

// The same rules with the older product's folder name.
std::string legacy_settings_path();

// The record that reading starts from.
records::InstallerSettings default_settings();

// The stored settings, normalised. Never fails: whatever is missing, unreadable
// or of the wrong kind falls back to its default.
records::InstallerSettings read_settings_file();

// The normalised record a settings.json text stands for; the defaults when the
// text is not one JSON object (a byte-order mark or invalid UTF-8 included).
records::InstallerSettings settings_from_text(std::string_view text);

// Writes the normalised record (archive password always "") through a temporary
// sibling and a rename, mode 0600. Fails with the bare I/O error text, or
// without touching the file when it would exceed kSettingsFileLimit.
Status write_settings_file(const records::InstallerSettings& settings);

// The exact bytes write_settings_file stores for `settings` (already normalised).
std::string settings_file_text(const records::InstallerSettings& settings);

// Channel word, timeouts, delays, blank game folder/theme, a blank language
// emptied (none chosen), trimmed dates.
records::InstallerSettings normalize_settings(records::InstallerSettings settings);

// The copy a plan or run works with: channel word, release defaults for blank
// URLs, the game folder found for the typed text.
records::InstallerSettings effective_settings(const records::InstallerSettings& settings);

// "beta" for a trimmed "beta" in any ASCII case, else "release".
std::string normalize_channel(std::string_view channel);

// The release channel's sources on the download host; empty in the beta channel.
std::string default_version_url(std::string_view channel);
std::string default_modpack_url(std::string_view channel);

// True for URLs of places where older releases of the modpack were published.
bool is_legacy_modpack_url(std::string_view url);

}  // namespace zr::settings
