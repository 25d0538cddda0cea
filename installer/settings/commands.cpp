/*
 * Forwards each settings command to the one function that does its work, handing results and
 * errors back unchanged; nothing is cached here, so every load_settings call goes through
 * read_settings_file again.
 */
#include "installer/settings/commands.h"

#include "installer/settings/settings_file.h"
#include "installer/settings/validation.h"

namespace zr::settings {

records::InstallerSettings load_settings() { return read_settings_file(); }

Status save_settings(const records::InstallerSettings& settings) { return write_settings_file(settings); }

records::PathValidation validate_paths(const records::InstallerSettings& settings) {
  return validate_settings_paths(settings);
}

records::EnvironmentScan scan_environment() { return collect_environment_scan(); }

records::McDirResolution resolve_mc_dir(std::string_view user_selected_dir) {
  return resolve_minecraft_dir(user_selected_dir);
}

}  // namespace zr::settings
