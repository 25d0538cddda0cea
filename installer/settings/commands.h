#pragma once
// Bodies of the settings commands, for the dispatcher.
#include <string_view>

#include "base/result.h"
#include "installer/records/environment_records.h"
#include "installer/records/installer_settings.h"

namespace zr::settings {

// load_settings: the stored settings (defaults for whatever is missing).
records::InstallerSettings load_settings();

// save_settings: nothing, or the bare I/O error text.
Status save_settings(const records::InstallerSettings& settings);

// validate_paths.
records::PathValidation validate_paths(const records::InstallerSettings& settings);

// scan_environment.
records::EnvironmentScan scan_environment();

// resolve_mc_dir: takes the argument userSelectedDir.
records::McDirResolution resolve_mc_dir(std::string_view user_selected_dir);

}  // namespace zr::settings
