#pragma once
// The texts of this module that the interface matches on. Never reword them.
#include <string_view>

#include "base/static_text.h"
#include "installer/settings/game_folder_names.h"

namespace zr::settings::msg {

inline constexpr auto kSelectMinecraftFolderPieces =
    base::listed("Select the folder that contains Minecraft files (", kGameFolderMarkerNames, "/",
                 " or the instance .minecraft folder).");
inline constexpr std::string_view kSelectMinecraftFolder = base::kJoined<kSelectMinecraftFolderPieces>.view();
inline constexpr std::string_view kMinecraftDirRequired = "Minecraft directory is required.";
inline constexpr std::string_view kMinecraftDirCannotBeCreated = "Minecraft directory cannot be created.";
// Validation errors for a game folder the run could not use, told before it runs.
inline constexpr std::string_view kMinecraftDirUnusable = "The Minecraft folder {} cannot be used: {}";
inline constexpr std::string_view kMinecraftDirNotWritable =
    "Setup cannot write to the Minecraft folder {}: {}";
// The run's failures to make the game folder or its lock file: the path, then the cause.
inline constexpr std::string_view kMinecraftDirCreateFailed = "Failed to create the Minecraft folder {}: {}";
inline constexpr std::string_view kLockFileFailed = "Failed to create the lock file {}: {}";
// Why nothing can be created through a link whose target is missing: the link, its target.
inline constexpr std::string_view kLinkLeadsNowhere = "{} is a link to {}, which does not exist";
// A validation note, not an error: the folder is made by the run that needs it.
inline constexpr std::string_view kMinecraftDirWillBeCreated =
    "The Minecraft folder {} does not exist yet; setup will create it when it runs.";
inline constexpr std::string_view kLocalArchiveMissing = "Selected local archive file does not exist.";
inline constexpr std::string_view kArchiveSourceRequired =
    "Either a Modpack URL or Local Archive path is required.";
inline constexpr std::string_view kSevenZipMissing =
    "Configured 7-Zip path does not exist; fallback extraction will be used.";
inline constexpr std::string_view kJavaNotDetected =
    "Java was not detected yet. Installer will try bundled Java installer if present.";
inline constexpr std::string_view kMemoryAllocationMinimum =
    "Minecraft memory allocation must be at least 4 GiB.";
inline constexpr std::string_view kSystemRamMinimum = "ZiduravaduRER requires at least 6 GiB of system RAM.";
inline constexpr std::string_view kRamAllocationMinimum = "Minecraft RAM allocation must be at least 4 GiB.";
inline constexpr std::string_view kRamAllocationLeaveSystem =
    "Minecraft RAM allocation must leave 2 GiB for the system.";

// A write that found its volume full: the file, then the folder it was to go in.
inline constexpr std::string_view kNoSpaceToWrite = "Not enough free disk space to write {} in {}.";

// A save that loading could not read back: the file, its size and the limit (MiB).
inline constexpr std::string_view kSettingsTooLarge =
    "Failed to save settings {}: they would take {} MiB, more than the {} MiB a settings file may hold, "
    "so nothing was saved.";

inline constexpr std::string_view kPathHasNul = "Paths must not contain NUL characters.";
inline constexpr std::string_view kMinecraftDirNotAbsolute =
    "Minecraft directory must be a full path, not one relative to the current folder.";

}  // namespace zr::settings::msg
