#pragma once
// The command line: sixteen exact flags, read into what the start-up hook
// applies (LaunchOverrides) and what the page reads back (LaunchRuntimeState).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/records/launcher_records.h"

namespace zr::app {

struct LaunchOverrides {
  std::optional<double> window_width;   // logical pixels, >= 720 (infinity included)
  std::optional<double> window_height;  // logical pixels, >= 520
  std::optional<std::string> minecraft_dir;
  std::optional<std::string> archive_channel;  // "beta" or "release"
  std::optional<std::string> modpack_url;
  std::optional<std::string> remote_version_url;
  std::optional<std::string> local_archive_path;
  std::optional<std::string> language;
  std::optional<std::string> theme;  // "auto", "light" or "dark"
  bool start_maximized = false;
  bool always_on_top = false;
  std::optional<bool> install_forge;

  // True when any override of a stored setting is present.
  bool overrides_settings() const;

  bool operator==(const LaunchOverrides&) const = default;
};

struct LaunchOptions {
  LaunchOverrides overrides;
  records::LaunchRuntimeState runtime;
};

// Reads the arguments after the program path. Never fails: arguments that
// are no flag, refused values and a value flag without a value are passed over.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// True for the flags that take the next argument as their value.
bool is_value_flag(std::string_view arg);

// Reads a window dimension the way the command line allows it: the whole
// text as a decimal float (sign, digits, fraction, exponent) or inf,
// infinity, nan in any case; no blanks. None when the text is no number.
std::optional<double> parse_window_dimension(const std::string& text);

}  // namespace zr::app
