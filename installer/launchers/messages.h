/*
 * Gathers the wording of the launcher integration as compile-time string views, so a caller picks
 * a constant, fills its named placeholders and hands on the finished text. Templates whose only
 * placeholder is {err} go through with_error; the others need a fmt::format call of their own that
 * supplies each name they contain. Formatting happens at run time, so a placeholder renamed here
 * still compiles and fails only when the text is used. A few constants are names and not messages:
 * they end up in file names or in other programs' data.
 */
#pragma once
// Texts of the launcher and game-file integration. Callers and the interface
// match on them: never reword. {path}, {err} and {phase} are fmt placeholders.
#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zr::launchers {

// One of these texts with its {err} filled in.
inline std::string with_error(std::string_view format, const std::string& err) {
  // fmt::runtime is needed because the template arrives as a parameter and cannot be checked while
  // compiling. A template with another placeholder, such as {path}, makes fmt throw a format_error
  // here. Braces inside `err` are harmless, since only the template is parsed: "Launcher {err}"
  // with "a{b}" gives "Launcher a{b}".
  return fmt::format(fmt::runtime(format), fmt::arg("err", err));
}

}  // namespace zr::launchers

namespace zr::launchers::msg {

// Launcher configuration writer.
inline constexpr std::string_view kBackupFailed = "Failed to back up launcher configuration {path}: {err}";
// Holds two placeholders, so with_error cannot fill it; both path and err have to be passed in one
// format call.
inline constexpr std::string_view kWriteFailed = "Failed to write launcher configuration {path}: {err}";
inline constexpr std::string_view kReadFailed = "Failed to read launcher configuration {path}: {err}";
// The reader's and the writer's causes ({err}) for other programs' JSON documents.
inline constexpr std::string_view kJsonTooDeep =
    "JSON nesting deeper than {limit} levels at line {line}, column {column}";
// The unit is part of the text, so {limit} takes whole MiB: a limit of 16777216 bytes has to be
// passed as 16.
inline constexpr std::string_view kJsonTooLarge = "the document would be larger than {limit} MiB";
// Backup name used when the file name cannot be taken as text.
inline constexpr std::string_view kFallbackConfigName = "launcher-config";
// Goes after the whole file name, extension included: app.db becomes app.db.ziduravadurer-backup.
// The Modrinth code looks for this name to see whether its one-time copy exists, so another suffix
// would make it copy again, this time from a database that already holds the modpack's changes.
inline constexpr std::string_view kBackupSuffix = ".ziduravadurer-backup";

// Official launcher profile.
inline constexpr std::string_view kInvalidProfileJson = "Invalid Official Launcher profile JSON: {err}";
inline constexpr std::string_view kProfileNotFound =
    "NeoForge installer-created launcher profile was not found.";
inline constexpr std::string_view kUnexpectedVersion =
    "NeoForge launcher profile points to an unexpected version.";
inline constexpr std::string_view kMatcherFailed = "Failed to prepare JVM argument matcher: {err}";
inline constexpr std::string_view kProfileSerializeFailed =
    "Failed to serialize Official Launcher profiles: {err}";

// Prism Launcher and MultiMC instances.
inline constexpr std::string_view kInstanceDirInvalid = "The launcher instance directory is invalid.";
inline constexpr std::string_view kInvalidComponentJson = "Invalid launcher component JSON: {err}";
inline constexpr std::string_view kManifestNotObject = "Launcher component manifest must be a JSON object.";
inline constexpr std::string_view kComponentsNotArray =
    "Launcher component manifest components must be an array.";
inline constexpr std::string_view kComponentsSerializeFailed =
    "Failed to serialize launcher instance components: {err}";
inline constexpr std::string_view kDefaultInstanceName = "ZiduravaduRER";

// Modrinth App database.
inline constexpr std::string_view kModrinthDbNotFound = "Modrinth App database was not found at {path}.";
// Covers the whole backup step: looking for an earlier copy, copying, and renaming the finished
// copy.
inline constexpr std::string_view kModrinthBackupFailed = "Failed to back up the Modrinth database: {err}";
inline constexpr std::string_view kModrinthOpenFailed = "Failed to open the Modrinth database: {err}";
// Used when the query for the legacy table itself fails; kModrinthUnsupportedSchema is for a query
// that worked and found neither layout.
inline constexpr std::string_view kModrinthSchemaInspectFailed =
    "Failed to inspect Modrinth database schema: {err}";
inline constexpr std::string_view kModrinthUnsupportedSchema = "Unsupported Modrinth App database schema.";
// The "instance" texts belong to the current database layout and the "profile" texts to the legacy
// one, so the wording shows which branch ran.
inline constexpr std::string_view kModrinthInstanceBeginFailed =
    "Failed to start Modrinth instance transaction: {err}";
inline constexpr std::string_view kModrinthProfileBeginFailed =
    "Failed to start Modrinth profile transaction: {err}";
// Also reported when a lock stops the lookups of the instance id or its content set, before a row
// is written.
inline constexpr std::string_view kModrinthInstanceFailed = "Failed to create Modrinth instance: {err}";
inline constexpr std::string_view kModrinthContentSetFailed = "Failed to create Modrinth content set: {err}";
inline constexpr std::string_view kModrinthLinkFailed = "Failed to create Modrinth instance link: {err}";
inline constexpr std::string_view kModrinthOverridesNotObject =
    "Modrinth instance launch overrides must be a JSON object.";
// Reported for binary JSON that cannot be decoded and for text nested too deeply. Text that is
// merely not JSON does not lead here.
inline constexpr std::string_view kModrinthOverridesUnreadable =
    "Modrinth instance launch overrides could not be read: {err}";
inline constexpr std::string_view kModrinthOverridesSerializeFailed =
    "Failed to serialize Modrinth launch overrides: {err}";
// Covers both a lock while reading the stored overrides and a failure while writing them back.
inline constexpr std::string_view kModrinthMemoryFailed = "Failed to update Modrinth instance memory: {err}";
inline constexpr std::string_view kModrinthInstanceCommitFailed =
    "Failed to commit Modrinth instance transaction: {err}";
inline constexpr std::string_view kModrinthProfileCommitFailed =
    "Failed to commit Modrinth profile transaction: {err}";
inline constexpr std::string_view kModrinthLegacyProfileFailed =
    "Failed to configure Modrinth legacy profile: {err}";
// {path} is the folder the app will use, not the one the user chose.
inline constexpr std::string_view kModrinthGameFolderElsewhere =
    "The Modrinth App keeps this instance in {path}, not in the chosen game folder. Choose the Modrinth App "
    "again on the Folder page, then retry.";
// The SQL texts in modrinth_app_db.cpp spell this word out as the row's path and name, while the
// instance folder is built from this constant. Changing only one of them would leave the database
// row and the folder on disk with different names.
inline constexpr std::string_view kModrinthInstanceName = "ZiduravaduRER";

// Server list entry.
inline constexpr std::string_view kServerName = "ZiduravaduRER";
inline constexpr std::string_view kServersParseFailed =
    "Failed parsing servers.dat. Close Minecraft and retry.";
inline constexpr std::string_view kServersParseFailedWith =
    "Failed parsing servers.dat. Close Minecraft and retry. {err}";
inline constexpr std::string_view kServersBackupFailed = "Failed to back up servers.dat: {err}";
inline constexpr std::string_view kServersEncodeFailed = "Failed writing servers.dat: {err}";
// Reads as a sentence only with one of the kPhase words: "replacing" and "access denied" give
// "Failed replacing servers.dat: access denied".
inline constexpr std::string_view kServersIoFailed = "Failed {phase} servers.dat: {err}";
inline constexpr std::string_view kServersInUse =
    "servers.dat is currently in use. Close Minecraft and launchers, then retry.";

// Phase words of kServersIoFailed.
inline constexpr std::string_view kPhaseReading = "reading";
inline constexpr std::string_view kPhaseWritingTemporary = "writing temporary";
inline constexpr std::string_view kPhaseSyncingTemporary = "syncing temporary";
inline constexpr std::string_view kPhaseReplacing = "replacing";

// Starting a launcher.
inline constexpr std::string_view kLauncherSelectionEmpty = "Launcher selection is empty.";
inline constexpr std::string_view kLauncherNotAvailable = "Launcher is not available on this system.";
inline constexpr std::string_view kLauncherExecutableMissing =
    "Selected launcher executable is no longer available.";
inline constexpr std::string_view kLauncherStartFailed = "Failed to launch selected launcher: {err}";
inline constexpr std::string_view kLauncherActivationFailed = "Launcher activation failed.";

// NeoForge installer run.
inline constexpr std::string_view kJavaRequired = "Java is required to install NeoForge.";
// The placeholders are named after the two versions, so both need a named argument and their order
// in the call does not matter.
inline constexpr std::string_view kInstallingNeoForgeLog =
    "Installing NeoForge {neoforge} for Minecraft {minecraft}.";
inline constexpr std::string_view kNeoForgeStartFailed = "Failed to start NeoForge installer: {err}";
inline constexpr std::string_view kNeoForgeWaitFailed = "Failed while waiting for NeoForge installer: {err}";
inline constexpr std::string_view kInstallingNeoForge = "Installing NeoForge...";
inline constexpr std::string_view kNeoForgeInstallerFailed = "NeoForge installer failed.";
// The blank at the end separates this sentence from a cause appended directly after it.
inline constexpr std::string_view kOfficialProfileNotUpdated =
    "NeoForge installed, but its Official Launcher profile could not be updated. ";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace zr::launchers::msg
