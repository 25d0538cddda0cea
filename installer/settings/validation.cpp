/*
 * Checks a settings record before a run and resolves the typed game folder.
 * validate_settings_paths passes one result through its checks, which add errors that make it not
 * ok and warnings that do not. The folder functions share minecraft_dir_candidate and differ in
 * what they do when it finds nothing: fail, keep the trimmed text or return a message.
 * collect_environment_scan loads the stored settings and uses them to look up the installed
 * version, Java and a progress file.
 */
#include "installer/settings/validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "installer/records/launcher_kinds.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/java_detect.h"
#include "installer/settings/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/settings_file.h"
#include "installer/settings/version_marker.h"
#include "platform/files.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGib = 1ull << 30;
constexpr std::uint32_t kMinimumAllocationMib = 4096;

bool is_existing_file(const std::string& text) {
  // System calls end a path at the first NUL, so without this test the check could be answered for
  // a different, shorter path.
  if (text.find('\0') != std::string::npos) return false;
  std::error_code ec;
  // The error-code overload makes a failed lookup read as false instead of throwing; a link to a
  // regular file counts as one.
  return fs::is_regular_file(base::path_from_utf8(text), ec);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Whether `folder`, which does not exist, could be made: its nearest existing
// ancestor is a folder this process may add entries to. Nothing is created.
bool could_be_created(const fs::path& folder) {
  std::error_code ec;
  // For /srv/games/mc with only /srv present, /srv/games is passed over and /srv decides. A plain
  // file on the way gives false, as no folder can be made below it.
  for (fs::path at = folder.parent_path(); !at.empty(); at = at.parent_path()) {
    const auto status = fs::status(at, ec);
    if (fs::exists(status)) return fs::is_directory(status) && platform::may_add_entries(at);
    // A root is its own parent, so without this the loop would never end when the root itself does
    // not exist, such as a missing drive.
    if (at == at.parent_path()) break;
  }
  return false;
}

std::string unusable_folder_text(const fs::path& folder, const std::string& cause) {
  return fmt::format(fmt::runtime(msg::kMinecraftDirUnusable), base::path_text(folder), cause);
}

void check_game_folder(const records::InstallerSettings& settings, records::PathValidation& result) {
  // Refused before anything is looked at.
  if (auto problem = game_folder_text_problem(settings.minecraft_dir)) {
    result.errors.emplace_back(*problem);
    return;
  }
  // The folder the run would use: the trimmed text, as every other use takes it.
  const std::string_view text = base::trim(settings.minecraft_dir);
  const fs::path folder = base::path_from_utf8(text);
  // Compared at the end to see whether this check added an error; errors already in the result
  // must not suppress the warning.
  const std::size_t errors_before = result.errors.size();
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  // Validation makes nothing: a missing folder is made by the run that needs it.
  const bool missing = !fs::exists(status);
  if (missing) {
    // What the run would meet when it makes the folder, told now: a link to
    // nothing on the way, or a path the system refuses (a name too long).
    const bool refused = ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
    // A link to nothing reads as absent to fs::status, so could_be_created would step past it to
    // the parent and might accept the path; it is therefore tested first.
    if (auto dangling = dangling_link_on_way(folder)) {
      result.errors.push_back(unusable_folder_text(folder, dangling_link_text(*dangling)));
    } else if (refused) {
      result.errors.push_back(unusable_folder_text(folder, base::os_error_text(ec)));
    } else if (!could_be_created(folder)) {
      result.errors.emplace_back(msg::kMinecraftDirCannotBeCreated);
    }
  } else if (fs::is_directory(status)) {
    // The folder the run would write in: a read-only one fails at the lock file.
    const fs::path used = minecraft_dir_candidate(text).value_or(folder);
    if (auto refusal = platform::add_entries_refusal(used)) {
      result.errors.push_back(fmt::format(fmt::runtime(msg::kMinecraftDirNotWritable), base::path_text(used),
                                          base::os_error_text(refusal)));
    }
  }
  // Only a detected launcher whose selection is confirmed may point at a folder without game
  // files. In other cases a folder that is still missing is an error too, not just something to be
  // created.
  const bool needs_game_files = !records::launcher_kind_traits(settings.launcher_kind).detected ||
                                !settings.launcher_selection_confirmed;
  // A file (or a pipe, a device) where the game folder should be is no game folder either.
  const bool not_a_folder = !missing && !fs::is_directory(status);
  // One message covers both conditions, so it is not added twice.
  if ((needs_game_files && !minecraft_dir_candidate(text)) || not_a_folder) {
    result.errors.emplace_back(msg::kSelectMinecraftFolder);
  }
  // The promise to create the folder is made only when this check found nothing against it.
  if (missing && result.errors.size() == errors_before) {
    result.warnings.push_back(
        fmt::format(fmt::runtime(msg::kMinecraftDirWillBeCreated), base::path_text(folder)));
  }
}

void check_other_paths(const records::InstallerSettings& settings, records::PathValidation& result) {
  // The game folder's NUL is reported by its own check.
  if (!has_nul(settings.minecraft_dir) && settings_paths_have_nul(settings)) {
    result.errors.emplace_back(msg::kPathHasNul);
  }
}

void check_sources(const records::InstallerSettings& settings, records::PathValidation& result) {
  // A local path that was given must exist even when a download URL is set; the URL does not stand
  // in for it.
  if (!base::is_blank(settings.local_archive_path) && !is_existing_file(settings.local_archive_path)) {
    result.errors.emplace_back(msg::kLocalArchiveMissing);
  }
  if (base::is_blank(settings.local_archive_path) && base::is_blank(settings.modpack_url)) {
    result.errors.emplace_back(msg::kArchiveSourceRequired);
  }
  // A wrong 7-Zip path is only a warning, unlike a wrong archive path.
  if (!base::is_blank(settings.seven_zip_path) && !is_existing_file(settings.seven_zip_path)) {
    result.warnings.emplace_back(msg::kSevenZipMissing);
  }
}

void check_java(const records::InstallerSettings& settings, records::PathValidation& result) {
  const bool needs_java = records::launcher_kind_traits(settings.launcher_kind).needs_java;
  // The detection stands last so that it is skipped when Forge is not wanted or the launcher needs
  // no Java.
  if (settings.install_forge && needs_java && detect_java(settings.java_path).empty()) {
    result.warnings.emplace_back(msg::kJavaNotDetected);
  }
}

void check_memory(const records::InstallerSettings& settings, records::PathValidation& result) {
  // With a known total both ends of the range are checked; without one only the minimum can be.
  if (settings.system_ram_bytes) {
    if (auto error = validate_memory(*settings.system_ram_bytes, settings.minecraft_memory_mib)) {
      result.errors.push_back(std::move(*error));
    }
  } else if (settings.minecraft_memory_mib < kMinimumAllocationMib) {
    result.errors.emplace_back(msg::kMemoryAllocationMinimum);
  }
}

}  // namespace

records::PathValidation validate_settings_paths(const records::InstallerSettings& settings) {
  records::PathValidation result;
  check_game_folder(settings, result);
  check_other_paths(settings, result);
  check_sources(settings, result);
  check_java(settings, result);
  check_memory(settings, result);
  // Set after the last check; a check added below this line would not count.
  result.ok = result.errors.empty();
  return result;
}

std::optional<std::string> validate_memory(std::uint64_t system_ram_bytes, std::uint32_t memory_mib) {
  // Rounded to the nearest GiB without overflowing the sum, and saturated
  // rather than wrapped to 32 bits: a huge total must never read as tiny.
  const std::uint64_t rounded = system_ram_bytes / kGib + ((system_ram_bytes % kGib) >= kGib / 2 ? 1 : 0);
  const std::uint32_t gib_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, UINT32_MAX));
  // Rounding to the nearest GiB lets 5.5 GiB count as 6 and pass, while 5.4 GiB counts as 5 and is
  // refused.
  if (gib_count < 6) return std::string(msg::kSystemRamMinimum);
  if (memory_mib < kMinimumAllocationMib) return std::string(msg::kRamAllocationMinimum);
  // Two GiB stay with the system: 16 GiB allow (16 - 2) * 1024 = 14336 MiB, and 6 GiB allow
  // exactly the minimum of 4096. The check for 6 above keeps the subtraction from wrapping, and 64
  // bits hold the product for a saturated count.
  const std::uint64_t limit_mib = (static_cast<std::uint64_t>(gib_count) - 2) * 1024;
  if (memory_mib > limit_mib) return std::string(msg::kRamAllocationLeaveSystem);
  return std::nullopt;
}

bool settings_paths_have_nul(const records::InstallerSettings& settings) {
  // A path field added to the settings record has to be listed here to be checked.
  for (const std::string* text :
       {&settings.minecraft_dir, &settings.local_archive_path, &settings.seven_zip_path, &settings.java_path,
        &settings.launcher_data_root}) {
    if (has_nul(*text)) return true;
  }
  return false;
}

// Judges the text alone, without looking at the disk. A relative path is refused because its
// meaning would change with the working directory.
std::optional<std::string_view> game_folder_text_problem(std::string_view text) {
  if (base::is_blank(text)) return msg::kMinecraftDirRequired;
  if (has_nul(text)) return msg::kPathHasNul;
  if (!base::path_from_utf8(base::trim(text)).is_absolute()) return msg::kMinecraftDirNotAbsolute;
  return std::nullopt;
}

// For callers that cannot go on without a found folder; it does not itself test for NUL or a
// relative path, which game_folder_text_problem does.
Result<fs::path> require_minecraft_dir(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return fail(std::string(msg::kMinecraftDirRequired));
  if (auto folder = minecraft_dir_candidate(trimmed)) return *folder;
  return fail(std::string(msg::kSelectMinecraftFolder));
}

// With no folder found the trimmed text is kept, so a folder still to be created is not lost.
std::string normalize_minecraft_dir_text(std::string_view text) {
  if (auto folder = minecraft_dir_candidate(text)) return base::path_text(*folder);
  return base::trim_copy(text);
}

records::McDirResolution resolve_minecraft_dir(std::string_view user_selected_dir) {
  records::McDirResolution resolution;
  resolution.user_selected_dir = base::trim_copy(user_selected_dir);
  // Either mc_dir or message is filled in, not both.
  if (auto folder = minecraft_dir_candidate(resolution.user_selected_dir)) {
    resolution.mc_dir = base::path_text(*folder);
  } else {
    resolution.message = std::string(msg::kSelectMinecraftFolder);
  }
  return resolution;
}

records::EnvironmentScan collect_environment_scan() {
  records::EnvironmentScan scan;
  scan.settings = read_settings_file();
  // The resolved folder serves only the lookups below; scan.settings keeps the folder as stored.
  const fs::path game_dir = base::path_from_utf8(normalize_minecraft_dir_text(scan.settings.minecraft_dir));
  scan.default_minecraft_dir = default_minecraft_dir();
  scan.config_path = settings_path();
  // Looks at the current path only, so it is false while the settings come from the older
  // product's file.
  scan.has_settings_file = is_existing_file(scan.config_path);
  scan.local_version = read_installed_version(game_dir);
  scan.java_detected = detect_java(scan.settings.java_path);
  std::error_code ec;
  scan.has_progress_file = fs::exists(resume_progress_path(game_dir), ec);
  return scan;
}

}  // namespace zr::settings
