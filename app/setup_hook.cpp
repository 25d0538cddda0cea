#include "app/setup_hook.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/launcher_list.h"
#include "app/window_size.h"
#include "base/text.h"
#include "installer/settings/settings_file.h"

namespace zr::app {
namespace {

bool settings_file_exists() {
  std::error_code ec;
  return std::filesystem::exists(base::path_from_utf8(settings::settings_path()), ec) ||
         std::filesystem::exists(base::path_from_utf8(settings::legacy_settings_path()), ec);
}

void apply_setting_overrides(const LaunchOverrides& o) {
  if (!o.overrides_settings()) return;
  const bool first_start = !settings_file_exists();
  records::InstallerSettings settings = settings::read_settings_file();
  // On a first start the flags name no language unless --language does: the
  // file then holds none, and the interface takes the system's as it would
  // without flags, instead of the defaults' English.
  if (first_start) settings.language.clear();
  if (o.minecraft_dir) settings.minecraft_dir = *o.minecraft_dir;
  if (o.archive_channel) settings.archive_channel = *o.archive_channel;
  // Where the file had no sources, loading filled in the release channel's; in
  // the beta channel a blank source is what selects the beta one, so those are
  // not stored (an earlier start may have stored them already).
  if (o.archive_channel && settings::normalize_channel(settings.archive_channel) == "beta") {
    if (settings.remote_version_url == settings::default_version_url("release"))
      settings.remote_version_url.clear();
    if (settings.modpack_url == settings::default_modpack_url("release")) settings.modpack_url.clear();
  }
  if (o.modpack_url) settings.modpack_url = *o.modpack_url;
  if (o.remote_version_url) settings.remote_version_url = *o.remote_version_url;
  if (o.local_archive_path) settings.local_archive_path = *o.local_archive_path;
  if (o.language) settings.language = *o.language;
  if (o.theme) settings.theme = *o.theme;
  if (o.install_forge) settings.install_forge = *o.install_forge;
  // A failed save leaves the overrides without effect for this start.
  (void)settings::write_settings_file(settings).ok();
}

void shape_window(host::Host& host, const LaunchOverrides& o) {
  if (o.start_maximized) {
    (void)host.maximize_window().ok();
  } else {
    WindowSize computed = default_window_size(host.current_monitor());
    double width = clamp_window_extent(o.window_width.value_or(computed.width));
    double height = clamp_window_extent(o.window_height.value_or(computed.height));
    (void)host.set_window_size(width, height).ok();
  }
  if (o.always_on_top) (void)host.set_always_on_top(true).ok();
}

void launcher_warmup_thread_main() {
  try {
    (void)list_available_launchers();
  } catch (...) {
    // The cache stays empty; the first list_available_launchers detects itself.
  }
}

}  // namespace

Status setup_hook(host::Host& host, const LaunchOverrides& overrides) {
  apply_setting_overrides(overrides);
  shape_window(host, overrides);
  try {
    std::thread(launcher_warmup_thread_main).detach();
  } catch (const std::exception& e) {
    return fail(std::string("unable to start the launcher warm-up thread: ") + e.what());
  }
  return {};
}

}  // namespace zr::app
