#pragma once
// The names of the entries this system handles in the player's game folder,
// and the older names it adopts, declared once: the settings paths, the run
// core, the steps and the engine all take them from here, so that adding or
// renaming an entry is one change.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace zr::settings {

// The game folders a modpack archive brings, in the order they are handled.
inline constexpr std::string_view kModsFolderName = "mods";
inline constexpr std::string_view kResourcePacksFolderName = "resourcepacks";
inline constexpr std::string_view kShaderPacksFolderName = "shaderpacks";
inline constexpr std::string_view kConfigFolderName = "config";
inline constexpr std::string_view kEmotesFolderName = "emotes";
inline constexpr std::string_view kKubeJsFolderName = "kubejs";
inline constexpr std::array<std::string_view, 6> kModpackFolderNames = {
    kModsFolderName,   kResourcePacksFolderName, kShaderPacksFolderName,
    kConfigFolderName, kEmotesFolderName,        kKubeJsFolderName};

// The player's files that a run replaces or edits.
inline constexpr std::string_view kOptionsFileName = "options.txt";
inline constexpr std::string_view kServersDatFileName = "servers.dat";

// The installed-version marker: the current name (the only one written), then
// the older ones, in the order the reader looks for them.
inline constexpr std::string_view kVersionMarkerName = "veldrastanversion.qzv";
inline constexpr std::array<std::string_view, 4> kVersionMarkerNames = {
    kVersionMarkerName, "tolvarsmpversion.qzpk", "morwenversion.qzpk", "sablinversion.qzpk"};

// The mode marker (vanilla or modpack files in place) and its older name.
inline constexpr std::string_view kModeMarkerFileName = "veldrastanvanilla.txt";
inline constexpr std::string_view kLegacyModeMarkerFileName = "tolvarvanilla.txt";

// The resume record, the install lock and the run logs' folder.
inline constexpr std::string_view kResumeProgressFileName = "ziduravadurer_progress.json";
inline constexpr std::string_view kLegacyResumeProgressFileName = "zorurerir_progress.json";
inline constexpr std::string_view kInstallLockFileName = "ziduravadurer_install.lock";
inline constexpr std::string_view kLegacyInstallLockFileName = "zorurerir_install.lock";
inline constexpr std::string_view kRunLogsFolderName = "ziduravadurer_logs";

// The backups folder (and its older name); in it the two snapshots, the copy
// of servers.dat taken before it is edited, the journal of an unfinished
// install, and the prefix of a mode switch's staging folders.
inline constexpr std::string_view kBackupsFolderName = ".ziduravadurer-backups";
inline constexpr std::string_view kLegacyBackupsFolderName = ".zorurerir-backups";
inline constexpr std::string_view kModdedSnapshotName = "ziduravadurer-latest";
inline constexpr std::string_view kLegacyModdedSnapshotName = "zorurerir-latest";
inline constexpr std::string_view kVanillaSnapshotName = "vanilla-latest";
inline constexpr std::string_view kServersDatBackupName = "servers.dat.bak";
inline constexpr std::string_view kRunJournalFileName = "install-in-progress.json";
inline constexpr std::string_view kStagingRootPrefix = ".swap-stage-";
// Also in it: the records of what each install put in place, and the
// player's files that backups held, a folder per date.
inline constexpr std::string_view kInstalledRecordsFolderName = "installed-files";
inline constexpr std::string_view kPlayerFilesFolderName = "player-files";

// What follows an entry's name in the name of its backup in the game folder
// (`<name>_backup_<stamp>`).
inline constexpr std::string_view kBackupSuffix = "_backup_";

namespace detail {
template <std::size_t A, std::size_t B>
constexpr std::array<std::string_view, A + B> concat(const std::array<std::string_view, A>& a,
                                                     const std::array<std::string_view, B>& b) {
  std::array<std::string_view, A + B> out{};
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + A);
  return out;
}

template <std::size_t N>
constexpr bool all_distinct(const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}
}  // namespace detail

// The entries a snapshot carries, in processing order: the modpack folders,
// options.txt, servers.dat, then every version-marker name.
inline constexpr auto kManagedEntryNames =
    detail::concat(detail::concat(kModpackFolderNames, std::array{kOptionsFileName, kServersDatFileName}),
                   kVersionMarkerNames);

static_assert(detail::all_distinct(kManagedEntryNames));
static_assert(std::equal(kModpackFolderNames.begin(), kModpackFolderNames.end(), kManagedEntryNames.begin()),
              "the modpack folders come first: install and uninstall back up that prefix");
static_assert(kManagedEntryNames[kModpackFolderNames.size()] == kOptionsFileName &&
              kManagedEntryNames[kModpackFolderNames.size() + 1] == kServersDatFileName);
static_assert(std::equal(kVersionMarkerNames.begin(), kVersionMarkerNames.end(),
                         kManagedEntryNames.end() - kVersionMarkerNames.size()),
              "the version markers come last, the current name first");

// Entries whose presence marks a game folder, in the order they are tested.
inline constexpr std::array<std::string_view, 4> kGameFolderMarkerNames = {
    kModsFolderName, kConfigFolderName, kOptionsFileName, kServersDatFileName};

}  // namespace zr::settings
