/*
 * Compile-time constants with no functions: a caller picks a text and either returns it whole, as
 * the mode switch does with its refusals, or fills it first. A text holding {} is a fmt pattern
 * whose arguments go in from left to right. The mode switch passes its patterns through
 * fmt::runtime, so the compiler does not compare placeholders with arguments: a placeholder too
 * many throws during the switch, and one too few drops an argument unnoticed. Two texts are joined
 * from pieces so that names kept in the settings are not spelled again here. Step texts stand in
 * step order, step n at index n - 1.
 */
#pragma once
// The engine's texts that the interface and other code match on. Never reword them.
#include <array>
#include <string_view>

#include "base/static_text.h"
#include "installer/settings/game_folder_names.h"

namespace zr::engine::msg {

// A mode switch returns this when acquire_install_lock succeeds but its value tests false; when
// the call itself fails, that failure's own text is passed on instead.
inline constexpr std::string_view kLockPresent =
    "Another operation seems to be running (lock file present). Please try again later.";
// Differs from kInstallDone in a capital letter and the final mark, so an exact comparison with
// one does not accept the other.
inline constexpr std::string_view kInstallSuccess = "Installation Complete!";
inline constexpr std::string_view kInstallDone = "Installation complete.";
inline constexpr std::string_view kUninstallDone = "Uninstall complete.";
// The cause of a failed run, in its run log and logs panel (prefix, then the failure text).
inline constexpr std::string_view kRunFailedAtStep = "Failed at step ";

// Step names, numbered from 1.
inline constexpr std::array<std::string_view, 9> kInstallSteps = {
    "Version Check",           "Download Archive",        "Extract Archive",
    "Backup Existing Folders", "Copy New Files",          "Configure Launcher Profile",
    "Overwrite Options",       "Write Installed Version", "Cleanup"};
// The declared size must change with the list: a sixth name would not compile, while four names
// would compile and leave an empty text at the end.
inline constexpr std::array<std::string_view, 5> kUninstallSteps = {
    "Confirm Uninstall", "Backup Folders", "Remove Folders", "Remove Version Files", "Cleanup"};

// Uninstall.
inline constexpr std::string_view kUninstallConfirmed = "Uninstall confirmed by user request.";

// Plan warnings.
inline constexpr std::string_view kNoArchiveSource =
    "No archive source configured. Set Modpack URL or Local Archive.";
inline constexpr std::string_view kJavaNotDetectedYet =
    "Java was not detected yet; installer may prompt/fail if Java installer is missing.";

// Step 1.
inline constexpr std::string_view kNeedsReinstallConfirmation =
    "Local version matches online version. Reinstall anyway?";
// Shares its whole first sentence with kNeedsReinstallConfirmation, so code telling the two apart
// has to compare beyond "online version".
inline constexpr std::string_view kForceReinstall =
    "Local version matches online version. Force reinstall enabled, continuing.";
inline constexpr std::string_view kProceedWithoutOnline =
    "Proceeding without online version; local version is {}";
// The installed version goes in first: 1.0 and 1.1 give "Local version 1.0 -> updating to 1.1".
inline constexpr std::string_view kUpdating = "Local version {} -> updating to {}";
inline constexpr std::string_view kVersionChecked = "Version checked.";

// Step 3 and the Java readiness check.
inline constexpr std::string_view kNoArchive = "No archive to extract";
inline constexpr std::string_view kNoWorkDir = "Work directory missing";
inline constexpr std::string_view kPasswordRequired =
    "Archive password required. Continue and enter the password to extract files.";
// Starts like kExtractionFailed, so a match on "Extraction failed. " alone accepts both texts.
inline constexpr std::string_view kNotZip = "Extraction failed. Archive must be a .zip file.";
inline constexpr std::string_view kExtractingVia = "Extracting via built-in extractor.";
inline constexpr std::string_view kExtracting = "Extracting archive...";
inline constexpr std::string_view kBuiltinFailed = "Built-in extraction failed: {}";
inline constexpr std::string_view kExtractionFailed = "Extraction failed. {}";
inline constexpr std::string_view kExtractedTo = "Extracted archive to {}";
// A named constant because kJoined takes the pieces as a template argument. The folder names come
// from the settings list, so a change there also changes this text.
inline constexpr auto kNoModpackFoldersPieces =
    base::listed("The archive holds none of the modpack folders (", settings::kModpackFolderNames, ", ",
                 "), so nothing in the game folder was changed.");
inline constexpr std::string_view kNoModpackFolders = base::kJoined<kNoModpackFoldersPieces>.view();
inline constexpr std::string_view kExtractionComplete = "Extraction complete.";
inline constexpr std::string_view kJavaFound = "Java found: {}";
// Begins with the whole of kNothingExtracted, as kNothingToCopy and kNothingExtractedForge do;
// only an exact comparison tells these apart.
inline constexpr std::string_view kNothingExtractedJava = "Nothing extracted; cannot search Java installer.";
inline constexpr std::string_view kNoJavaInstaller =
    "Java not found and no installer bundled. Please install Java (JRE/JDK 8+).";
inline constexpr std::string_view kRunningJavaInstaller =
    "Java not found. Attempting to run included installer: {}";
inline constexpr std::string_view kJavaInstallerFailed =
    "Java installer failed. Please install Java manually and retry.";
inline constexpr std::string_view kJavaStillMissing =
    "Java still not available after installation. Please install Java and try again.";
inline constexpr std::string_view kJavaReady = "Java is ready for NeoForge installation.";

// Step 4 and backups.
inline constexpr std::string_view kVanillaSnapshotUpdated = "Updated Vanilla snapshot from current files.";
inline constexpr std::string_view kBackingUp = "Backing up existing folders...";
inline constexpr std::string_view kBackupComplete = "Backup complete.";
inline constexpr std::string_view kBackedUp = "Backed up {} -> {}";
inline constexpr std::string_view kBackupFailed = "Failed to back up {}: {}";
inline constexpr std::string_view kSnapshotFailed = "Failed to snapshot {}: {}";
// Refusals before anything is changed, naming the entry (its full path).
inline constexpr std::string_view kEntryNotFolder =
    "Cannot install: {} is not a folder, but the modpack puts a folder there. Nothing in the game folder "
    "was changed; move or rename that entry, then run setup again.";
inline constexpr std::string_view kEntryNotFile =
    "Cannot install: {} is a folder, but setup writes a file there. Nothing in the game folder was "
    "changed; move or rename that folder, then run setup again.";

// Step 5.
inline constexpr std::string_view kNothingToCopy = "Nothing extracted to copy";
inline constexpr std::string_view kCopying = "Copying files...";
inline constexpr std::string_view kCopied = "Copied {}";
inline constexpr std::string_view kCopyComplete = "Copy complete.";
inline constexpr std::string_view kCopyFailed = "Failed to copy {}: {}";
// Needed space comes first: 900 and 400 give "900 MiB needed, 400 MiB free". Swapped arguments
// would still format and state the reverse.
inline constexpr std::string_view kNoSpaceToCopy =
    "Not enough free disk space to copy the modpack into the game folder: {} MiB needed, {} MiB free.";

// Step 6.
inline constexpr std::string_view kForgeDisabled = "NeoForge profile configuration disabled; skipping.";
inline constexpr std::string_view kNothingExtractedForge = "Nothing extracted; cannot configure NeoForge.";
// The version is part of the literal and does not follow any setting.
inline constexpr std::string_view kNoNeoForgeInstaller =
    "No valid NeoForge 1.21.1 installer was found in the modpack archive.";
inline constexpr std::string_view kConfiguringLauncher = "Configuring launcher profile...";
inline constexpr std::string_view kLauncherConfigured = "Launcher profile configured.";

// Step 7.
inline constexpr std::string_view kNothingExtracted = "Nothing extracted";
inline constexpr std::string_view kOptionsWriteFailed = "Failed to write options.txt";
inline constexpr std::string_view kOverwritten = "{} overwritten";
inline constexpr std::string_view kNoOptions = "No options files found in archive; skipping.";
inline constexpr std::string_view kServersUpdated = "Updated servers.dat with Veldrastan entry";
inline constexpr std::string_view kOptionsUpdated = "Options updated.";

// Step 8.
inline constexpr std::array<std::string_view, 3> kWroteVersionPieces = {
    "Wrote ", settings::kVersionMarkerName, " = {}"};
// Still a pattern after the join: the marker's name is fixed at compile time, and the {} of the
// last piece waits for the version.
inline constexpr std::string_view kWroteVersion = base::kJoined<kWroteVersionPieces>.view();
inline constexpr std::string_view kModdedSnapshotUpdated = "Updated Veldrastan snapshot from current files.";
inline constexpr std::string_view kVersionWritten = "Version marker written.";

// Step 9.
inline constexpr std::string_view kCleanedUp = "Temporary files cleaned up";
inline constexpr std::string_view kCleanupComplete = "Cleanup complete.";

// Mode switch.
inline constexpr std::string_view kUnsupportedMode = "Unsupported mode target.";
// Returned when the target snapshot is not a folder. That check comes before a staging root is
// created, so the refused switch has moved no entries itself.
inline constexpr std::string_view kNoVanillaSnapshot = "No Vanilla snapshot found yet. Run Setup once first.";
inline constexpr std::string_view kNoModdedSnapshot =
    "No Veldrastan snapshot found yet. Complete Setup once first.";
// Takes the entry's name, then the error. Both kinds of switch use it when an entry cannot be
// moved out of the game folder, and they try to put back the entries already moved before
// returning it.
inline constexpr std::string_view kPreparingFailed = "Failed preparing {} for mode switch: {}";
// Takes the snapshot folder's last path component, not its full path. By then the game folder's
// entries are staged and any earlier snapshot is set aside, so the rollback has both to return.
inline constexpr std::string_view kStoringFailed = "Failed storing snapshot {}: {}";
// Reports a failed copy out of the snapshot. replace_managed_entries has already deleted the
// destination's managed entries by then, so its caller has to undo the switch; a failed deletion
// is reported through run_error_from_io instead.
inline constexpr std::string_view kRestoreFailed = "Failed to restore {}: {}";
// Also returned when the folder is already in the requested mode, so it tells which mode the
// folder is in, not that files were moved. The same holds for kSwitchedModded.
inline constexpr std::string_view kSwitchedVanilla = "Switched to Vanilla files.";
inline constexpr std::string_view kSwitchedModded = "Switched to Veldrastan files.";

// The skip text of install step n (1-8).
inline constexpr std::array<std::string_view, 8> kSkipTexts = {
    "Skipping step 1: Version Check (user requested)",
    "Skipping step 2: Download Archive (user requested)",
    "Skipping step 3: Extract Archive (user requested)",
    "Skipping step 4: Backup Existing Folders (user requested)",
    "Skipping step 5: Copy New Files (user requested)",
    "Skipping step 6: Configure Launcher Profile (user requested)",
    "Skipping step 7: Overwrite Options (user requested)",
    "Skipping step 8: Write Installed Version (user requested)"};

}  // namespace zr::engine::msg
