#pragma once
// Finding the installed launchers (Prism Launcher, MultiMC, the Modrinth App,
// the official launcher): how each is started, where it keeps its data and
// which game folder the modpack uses in it; and the process-wide list cache.
// Detection never fails: a launcher that cannot be found is left out.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zr::launchers {

// A launcher started from its program file.
struct ExecutableTarget {
  std::filesystem::path program;
  bool operator==(const ExecutableTarget&) const = default;
};

// A packaged app started by its AppUserModelID.
struct PackagedAppTarget {
  std::string app_id;
  std::string shell_target;  // "shell:AppsFolder\" + app_id
  bool operator==(const PackagedAppTarget&) const = default;
};

using LaunchTarget = std::variant<ExecutableTarget, PackagedAppTarget>;

inline constexpr std::string_view kOfficialAppId = "Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";
inline constexpr std::string_view kOfficialShellTarget =
    "shell:AppsFolder\\Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";

// The official launcher as a packaged app. It is the target whatever found it
// on Windows; elsewhere only for the WindowsApps file and the Start-menu query,
// while a program found on PATH or as a flatpak export is started as it is.
PackagedAppTarget official_launcher_target();

struct DetectedLauncher {
  LaunchTarget target;
  std::string id;    // the word of its kind (records::kLauncherKinds)
  std::string name;  // display name
  std::string data_root;
  std::string minecraft_dir;  // the game folder the modpack uses with this launcher
  bool operator==(const DetectedLauncher&) const = default;
};

// Runs every probe, in the order prism, multimc, modrinth, official.
std::vector<DetectedLauncher> detect_launchers();

// Appends the record unless one with the same id (exact) is in the list already.
void push_detected_launcher(std::vector<DetectedLauncher>& list, std::string id, std::string name,
                            LaunchTarget target, const std::filesystem::path& data_root,
                            const std::filesystem::path& minecraft_dir);

// The first of the two names found on PATH as an existing file, or none.
std::optional<std::filesystem::path> find_on_path(std::string_view first_name, std::string_view second_name);

// The data folder of Prism Launcher or MultiMC started from `program_path`: the
// first of the program folder, its UserData, the roaming folder's
// `folder_name` and the Linux data and flatpak folders of that launcher that
// holds `config_name`; else the roaming folder's `folder_name` (the Linux data
// folder's where APPDATA is unset).
std::filesystem::path instance_launcher_data_root(const std::filesystem::path& program_path,
                                                  std::string_view folder_name, std::string_view config_name);

// The game folder of the modpack's instance: prism_instance_dir with the
// launcher's config read from the data root, then the instance's game folder
// the way that launcher picks it: Prism Launcher (prismlauncher.cfg) uses
// `minecraft` unless only `.minecraft` exists, MultiMC (any other config) uses
// `.minecraft` unless only `minecraft` exists.
std::filesystem::path instance_game_folder(const std::filesystem::path& data_root,
                                           std::string_view config_name);

// The modpack's instance folder: the first non-empty `InstanceDir` of the
// config text (default "instances"; a relative one under `data_root`) joined
// with the instance name.
std::filesystem::path prism_instance_dir(const std::filesystem::path& data_root,
                                         const std::optional<std::string>& config_text);

// The Modrinth App's data folder: THESEUS_CONFIG_DIR, then the roaming and
// Linux folders that hold app.db; else the roaming folder's ModrinthApp (the
// Linux data folder's where APPDATA is unset).
std::filesystem::path modrinth_data_root();

// Lines of a text split at "\n", a "\r" before it removed; a last line without
// "\n" counts, an empty text has none.
std::vector<std::string_view> config_lines(std::string_view text);

// The list cache: the lock is held only to copy the list in or out, never
// while detecting; callers that detect side by side store in turn, the last one
// wins. An exception while the lock was held turns the cache off for good.
class LauncherCache {
 public:
  using Detector = std::function<std::vector<DetectedLauncher>()>;

  // A copy of the cached list without refresh when one is held (an empty list
  // counts); otherwise `detect` runs and its list is stored and answered.
  std::vector<DetectedLauncher> list(bool refresh, const Detector& detect);

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<DetectedLauncher>> cached_;
  bool poisoned_ = false;
};

// The process-wide cache over detect_launchers.
std::vector<DetectedLauncher> list_launchers_cached(bool refresh);

}  // namespace zr::launchers
