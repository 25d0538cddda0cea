/*
 * Finds the installed launchers and, for each, how to start it, where its data lives and which
 * folder holds the game. A launcher counts as installed when its program is found through Windows
 * folder variables, the search path or flatpak's wrappers; the official one can also be found
 * through the Start menu. Its data folder is then the first candidate that holds its configuration
 * or database, with a default when none does. detect_launchers runs these probes afresh, while
 * list_launchers_cached keeps the last result for the whole process.
 */
#include "installer/launchers/launcher_detection.h"

#include <array>
#include <chrono>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/launchers/file_read.h"
#include "installer/launchers/messages.h"
#include "installer/launchers/modrinth_app_db.h"
#include "installer/records/launcher_kinds.h"
#include "installer/settings/paths.h"
#include "platform/env.h"
#include "platform/exec_lookup.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

// A Start-menu query that hangs must not hold up the window.
constexpr std::chrono::seconds kQueryTimeLimit{20};

constexpr std::string_view kPrismConfig = "prismlauncher.cfg";

// Any error, such as a missing path or a folder that can't be entered, counts as "no file", so
// probing never throws for it.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows links
}

// A program path below a Windows folder variable; none when it is unset or not UTF-8.
std::optional<fs::path> under_variable(const char* variable, std::string_view relative) {
  auto base = platform::env_var_utf8(variable);
  if (!base) return std::nullopt;
  // Windows separators throughout: the folder shows in the window and the settings.
  return base::path_from_utf8(*base) / fs::path(std::string(relative)).make_preferred();
}

// The roaming folder's `name`; the bare name when the per-user folders are unknown.
fs::path roaming(std::string_view name) {
  auto dir = platform::roaming_data_dir();
  return dir ? *dir / std::string(name) : fs::path(std::string(name));
}

// None when the data folder is unknown, so callers leave the candidate out instead of probing a
// relative path.
std::optional<fs::path> xdg_data(std::string_view name) {
  auto dir = platform::xdg_data_dir();
  if (!dir) return std::nullopt;
  return *dir / std::string(name);
}

// Where a flatpak keeps its data folders: ~/.var/app/<app id>/data.
std::optional<fs::path> flatpak_data(std::string_view app_id, std::string_view name) {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home / ".var" / "app" / std::string(app_id) / "data" / std::string(name);
}

// The folders where flatpak installs its program wrappers (FLATPAK_USER_DIR and
// FLATPAK_SYSTEM_DIR are flatpak's own overrides).
std::vector<fs::path> flatpak_export_dirs() {
  // The per-user folder comes before the system one, so a user's own install is found first. An
  // override set to empty counts as unset.
  std::vector<fs::path> dirs;
  if (auto user = platform::env_var("FLATPAK_USER_DIR"); user && !user->empty()) {
    dirs.push_back(fs::path(*user) / "exports" / "bin");
  } else if (auto data = platform::xdg_data_dir()) {
    dirs.push_back(*data / "flatpak" / "exports" / "bin");
  }
  auto system = platform::env_var("FLATPAK_SYSTEM_DIR");
  dirs.push_back(fs::path(system && !system->empty() ? *system : "/var/lib/flatpak") / "exports" / "bin");
  return dirs;
}

std::optional<fs::path> find_flatpak(std::string_view app_id) {
  if (app_id.empty()) return std::nullopt;
  for (const auto& dir : flatpak_export_dirs()) {
    fs::path program = dir / std::string(app_id);
    if (is_file(program)) return program;
  }
  return std::nullopt;
}

// Fixed facts of one launcher that runs from a program file. The probes and
// the cache below are never destroyed: the detached launcher warm-up thread
// may still be detecting while the process exits and runs static destructors.
struct ProgramProbe {
  // The probes below are filled by position, so the order of these members matters. An empty name
  // in either array is a filler that find_on_path skips.
  std::vector<std::pair<const char*, std::string_view>> candidates;  // variable, relative path
  std::array<std::string_view, 2> path_names;
  std::array<std::string_view, 2> linux_path_names;
  std::string_view flatpak_id;
};

// Goes from the most specific place to the most general: known install paths, then the search path
// under both sets of names, then flatpak. The first file found wins, so the order of `candidates`
// is a ranking.
std::optional<fs::path> find_program(const ProgramProbe& probe) {
  for (const auto& [variable, relative] : probe.candidates) {
    auto candidate = under_variable(variable, relative);
    if (candidate && is_file(*candidate)) return candidate;
  }
  if (auto found = find_on_path(probe.path_names[0], probe.path_names[1])) return found;
  if (auto found = find_on_path(probe.linux_path_names[0], probe.linux_path_names[1])) return found;
  return find_flatpak(probe.flatpak_id);
}

// LOCALAPPDATA entries stand first, so a per-user install wins over one in Program Files. Both
// spellings of the file name are tried because a case-sensitive file system tells them apart.
const ProgramProbe& prism_probe() {
  static const ProgramProbe& probe =
      *new ProgramProbe{{{"LOCALAPPDATA", "Programs/PrismLauncher/prismlauncher.exe"},
                         {"LOCALAPPDATA", "Programs/PrismLauncher/PrismLauncher.exe"},
                         {"ProgramFiles", "PrismLauncher/prismlauncher.exe"},
                         {"ProgramFiles", "PrismLauncher/PrismLauncher.exe"},
                         {"ProgramFiles(x86)", "PrismLauncher/prismlauncher.exe"},
                         {"ProgramFiles(x86)", "PrismLauncher/PrismLauncher.exe"}},
                        {"prismlauncher.exe", "prismlauncher"},
                        {"PrismLauncher", ""},
                        "org.prismlauncher.PrismLauncher"};
  return probe;
}

const ProgramProbe& multimc_probe() {
  static const ProgramProbe& probe = *new ProgramProbe{{{"LOCALAPPDATA", "MultiMC/MultiMC.exe"},
                                                        {"ProgramFiles", "MultiMC/MultiMC.exe"},
                                                        {"ProgramFiles(x86)", "MultiMC/MultiMC.exe"}},
                                                       {"multimc.exe", "multimc"},
                                                       {"MultiMC", ""},
                                                       "org.multimc.MultiMC"};
  return probe;
}

// Unlike the other probes, this one fills all the name slots, with two program names for each set.
const ProgramProbe& modrinth_probe() {
  static const ProgramProbe& probe =
      *new ProgramProbe{{{"LOCALAPPDATA", "Programs/Modrinth App/Modrinth App.exe"},
                         {"LOCALAPPDATA", "Programs/ModrinthApp/Modrinth App.exe"},
                         {"ProgramFiles", "Modrinth App/Modrinth App.exe"}},
                        {"Modrinth App.exe", "theseus_gui.exe"},
                        {"ModrinthApp", "modrinth-app"},
                        "com.modrinth.ModrinthApp"};
  return probe;
}

// The Linux data folders of an instance launcher, by its Windows folder name.
std::vector<fs::path> linux_data_folders(std::string_view folder_name) {
  // For "PrismLauncher" this gives the XDG data folder's PrismLauncher and then
  // ~/.var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher. Any other name than the two
  // tested here gets no flatpak folder.
  std::vector<fs::path> out;
  std::string_view flatpak_id;
  std::vector<std::string> names{std::string(folder_name)};
  if (folder_name == "PrismLauncher") {
    flatpak_id = prism_probe().flatpak_id;
  } else if (folder_name == "MultiMC") {
    flatpak_id = multimc_probe().flatpak_id;
    names.push_back("multimc");  // the Debian package's folder
  }
  for (const auto& name : names) {
    if (auto dir = xdg_data(name)) out.push_back(*dir);
  }
  if (!flatpak_id.empty()) {
    if (auto dir = flatpak_data(flatpak_id, folder_name)) out.push_back(*dir);
  }
  return out;
}

// Where a launcher that has not run yet will make its data folder.
fs::path default_data_folder(std::string_view folder_name) {
  // APPDATA serves only as the sign of a Windows-like environment; the path itself comes from
  // roaming(). The last line is reached when neither base folder is known and may then give a bare
  // relative name.
  if (platform::env_var_utf8("APPDATA")) return roaming(folder_name);
  if (auto dir = xdg_data(folder_name)) return *dir;
  return roaming(folder_name);
}

// The Start-menu query: does the official launcher's app id stand in it?
bool start_menu_lists_official_launcher() {
  // The id stands inside single quotes in the script, so it must not contain one itself. The
  // script prints the id only when an entry matches, and prints nothing otherwise.
  const std::string script =
      "$entry = Get-StartApps | Where-Object {$_.AppID -eq '" + std::string(kOfficialAppId) +
      "'} | Select-Object -First 1 -ExpandProperty AppID; if ($entry) { Write-Output $entry }";
  platform::ProcessOptions options;
  options.discard_stderr = true;
  auto run = platform::run_and_capture({"powershell", "-NoProfile", "-NonInteractive", "-Command", script},
                                       kQueryTimeLimit, options);
  // A missing PowerShell, a timeout and a failing script all read as "not listed", so detection
  // goes on without the official launcher.
  if (!run.ok() || !run->status.success()) return false;
  // The console's output need not be UTF-8; the lossy conversion keeps odd bytes from spoiling the
  // comparison.
  const std::string output = base::lossy_utf8(run->output);
  for (auto line : config_lines(output)) {
    // The whole trimmed line must equal the id, so other text that merely contains it does not
    // count.
    if (base::trim(line) == kOfficialAppId) return true;
  }
  return false;
}

// A program file of the official launcher found outside WindowsApps. On
// Windows it only proves the packaged app is installed, which is started by
// its app id; elsewhere (a minecraft-launcher package, the flatpak's export)
// it is the launcher itself and is started as found.
LaunchTarget official_program_target(fs::path program) {
#ifdef _WIN32
  (void)program;
  return official_launcher_target();
#else
  return ExecutableTarget{std::move(program)};
#endif
}

// How the official launcher is started, or none when it is not installed.
std::optional<LaunchTarget> find_official_launcher() {
  // The file checks come first because they are cheap. The Start-menu query starts a process that
  // may take up to 20 seconds, so it runs only when they have all failed.
  if (auto candidate = under_variable("LOCALAPPDATA", "Microsoft/WindowsApps/MinecraftLauncher.exe");
      candidate && is_file(*candidate)) {
    return official_launcher_target();
  }
  if (auto program = find_on_path("MinecraftLauncher.exe", "minecraft-launcher"))
    return official_program_target(std::move(*program));
  if (auto program = find_flatpak("com.mojang.Minecraft"))
    return official_program_target(std::move(*program));
  if (start_menu_lists_official_launcher()) return official_launcher_target();
  return std::nullopt;
}

// Adds nothing when the program is not found, even if a data folder is left over from an earlier
// install. `config_name` both marks the data folder and selects the file that names the instance
// folder.
void probe_instance_launcher(std::vector<DetectedLauncher>& list, const ProgramProbe& probe, std::string id,
                             std::string name, std::string_view folder_name, std::string_view config_name) {
  auto program = find_program(probe);
  if (!program) return;
  const fs::path data_root = instance_launcher_data_root(*program, folder_name, config_name);
  push_detected_launcher(list, std::move(id), std::move(name), ExecutableTarget{*program}, data_root,
                         instance_game_folder(data_root, config_name));
}

}  // namespace

PackagedAppTarget official_launcher_target() {
  return PackagedAppTarget{std::string(kOfficialAppId), std::string(kOfficialShellTarget)};
}

// The lines are views into `text`, which must outlive them. "a=1\r\nb=2" gives "a=1" and "b=2"; a
// final line break adds no empty line, and empty text gives no lines.
std::vector<std::string_view> config_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // After an unterminated last line this is one past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

void push_detected_launcher(std::vector<DetectedLauncher>& list, std::string id, std::string name,
                            LaunchTarget target, const fs::path& data_root, const fs::path& minecraft_dir) {
  // Ids are unique in the list: the first entry with an id stays and a later one is dropped
  // without an error.
  for (const auto& entry : list) {
    if (entry.id == id) return;
  }
  list.push_back(DetectedLauncher{std::move(target), std::move(id), std::move(name),
                                  base::path_text(data_root), base::path_text(minecraft_dir)});
}

std::optional<fs::path> find_on_path(std::string_view first_name, std::string_view second_name) {
  for (auto name : {first_name, second_name}) {
    // An empty name means "no second name" in the probes and must not reach the search.
    if (name.empty()) continue;
    auto found = platform::find_executable(name);
    // The hit is checked again as a regular file, so a folder of that name does not pass for a
    // program.
    if (found && is_file(*found)) return found;
  }
  return std::nullopt;
}

// Prefers a portable install, whose configuration lies beside the program or in its UserData
// folder, over the per-user folders. Only a folder that really holds `config_name` is taken;
// otherwise the default is returned, and that folder need not exist yet.
fs::path instance_launcher_data_root(const fs::path& program_path, std::string_view folder_name,
                                     std::string_view config_name) {
  fs::path program_dir = program_path.parent_path();
  // A bare program name has no parent, and an empty path could otherwise be returned as the data
  // root.
  if (program_dir.empty()) program_dir = ".";
  std::vector<fs::path> candidates{program_dir, program_dir / "UserData", roaming(folder_name)};
  for (auto& dir : linux_data_folders(folder_name)) candidates.push_back(std::move(dir));
  for (const auto& candidate : candidates) {
    if (is_file(candidate / std::string(config_name))) return candidate;
  }
  return default_data_folder(folder_name);
}

// Takes the first InstanceDir line with a value. With data root /d, "InstanceDir=packs" leads to
// /d/packs plus the default instance name, an absolute value ignores the data root, and no usable
// line leads to /d/instances.
fs::path prism_instance_dir(const fs::path& data_root, const std::optional<std::string>& config_text) {
  fs::path instances = "instances";
  if (config_text) {
    for (auto line : config_lines(*config_text)) {
      const auto eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      if (base::trim(line.substr(0, eq)) != "InstanceDir") continue;
      const std::string_view value = base::trim(line.substr(eq + 1));
      // An empty value does not end the search, so a later InstanceDir line can still count.
      if (value.empty()) continue;
      instances = base::path_from_utf8(value);
      break;
    }
  }
  const fs::path folder = instances.is_absolute() ? instances : data_root / instances;
  return folder / std::string(msg::kDefaultInstanceName);
}

fs::path instance_game_folder(const fs::path& data_root, std::string_view config_name) {
  std::optional<std::string> text;
  std::string bytes;
  // An error code is false on success, hence the negation. A file that can't be read or is not
  // valid UTF-8 is treated like a missing one, and the default "instances" folder applies.
  if (!read_file_bytes(data_root / std::string(config_name), bytes, kConfigFileLimit) &&
      base::is_valid_utf8(bytes)) {
    text = std::move(bytes);
  }
  const fs::path instance = prism_instance_dir(data_root, text);
  // Each launcher runs the game in its preferred sub-folder unless only the other exists.
  const bool prism = config_name == kPrismConfig;
  // Not const: the one returned moves out.
  fs::path preferred = instance / (prism ? "minecraft" : ".minecraft");
  fs::path other = instance / (prism ? ".minecraft" : "minecraft");
  std::error_code ec;
  // The other folder is used only when it alone exists; with both or neither present the preferred
  // one is returned. Failed checks count as "does not exist".
  if (!fs::exists(preferred, ec) && fs::exists(other, ec)) return other;
  return preferred;
}

fs::path modrinth_data_root() {
  // The override counts only when its folder already holds app.db; otherwise the search goes on as
  // if it were unset.
  if (auto config = platform::env_var_utf8("THESEUS_CONFIG_DIR")) {
    if (is_file(base::path_from_utf8(*config) / "app.db")) return base::path_from_utf8(*config);
  }
  // The order decides when several folders hold a database: roaming folders first, then the XDG
  // ones, then the flatpak's. Within the first two groups ModrinthApp comes before
  // com.modrinth.theseus.
  std::vector<fs::path> candidates{roaming("ModrinthApp"), roaming("com.modrinth.theseus")};
  for (auto name : {"ModrinthApp", "com.modrinth.theseus"}) {
    if (auto dir = xdg_data(name)) candidates.push_back(*dir);
  }
  if (auto dir = flatpak_data(modrinth_probe().flatpak_id, "ModrinthApp")) candidates.push_back(*dir);
  for (const auto& candidate : candidates) {
    if (is_file(candidate / "app.db")) return candidate;
  }
  return default_data_folder("ModrinthApp");
}

namespace {

// A detected launcher's id is its kind's word.
std::string kind_id(records::LauncherKind kind) {
  // The word is copied into an owned string because DetectedLauncher keeps its id.
  return std::string(records::launcher_kind_traits(kind).word);
}

}  // namespace

// The call order fixes the order of the result: Prism Launcher, MultiMC, Modrinth App, official
// launcher. It may block on the Start-menu query, so callers that can accept an older answer go
// through the cache.
std::vector<DetectedLauncher> detect_launchers() {
  using records::LauncherKind;
  std::vector<DetectedLauncher> list;
  probe_instance_launcher(list, prism_probe(), kind_id(LauncherKind::prism), "Prism Launcher",
                          "PrismLauncher", kPrismConfig);
  probe_instance_launcher(list, multimc_probe(), kind_id(LauncherKind::multimc), "MultiMC", "MultiMC",
                          "multimc.cfg");
  if (auto program = find_program(modrinth_probe())) {
    const fs::path data_root = modrinth_data_root();
    // The app keeps its instances under the custom_dir of its settings when one is set.
    push_detected_launcher(list, kind_id(LauncherKind::modrinth), "Modrinth App", ExecutableTarget{*program},
                           data_root, modrinth_instance_folder(data_root));
  }
  if (auto target = find_official_launcher()) {
    // The official launcher has no separate instance folder here, so one path serves as both data
    // root and game folder.
    const fs::path game = settings::default_minecraft_dir();
    push_detected_launcher(list, kind_id(LauncherKind::official), "Official Minecraft Launcher",
                           std::move(*target), game, game);
  }
  return list;
}

// Returns a copy of the stored list, or runs `detect` and stores what it found. The lock is not
// held during detection, so a slow one does not block readers of an existing list. In exchange,
// two callers that both find nothing stored may both detect, and the later store wins.
std::vector<DetectedLauncher> LauncherCache::list(bool refresh, const Detector& detect) {
  if (!refresh) {
    std::unique_lock lock(mutex_);
    if (!poisoned_ && cached_) {
      try {
        return *cached_;
      } catch (...) {
        // Copying the list can throw, for instance when memory runs out. From then on this method
        // neither reads nor updates the cache, and each call detects afresh.
        poisoned_ = true;
        throw;
      }
    }
  }
  // If `detect` throws, the stored list and the flag stay as they were, so the next call can still
  // use them.
  std::vector<DetectedLauncher> fresh = detect();
  std::unique_lock lock(mutex_);
  if (!poisoned_) {
    try {
      // The cache gets its own copy, so the caller may change the returned list freely.
      cached_ = fresh;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }
  return fresh;
}

std::vector<DetectedLauncher> list_launchers_cached(bool refresh) {
  // Created on first use, with the language making that first use thread-safe, and left
  // undestroyed for the detached thread described at ProgramProbe.
  static LauncherCache& cache = *new LauncherCache;
  return cache.list(refresh, detect_launchers);
}

}  // namespace zr::launchers
