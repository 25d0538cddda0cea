#pragma once
// The fixed description of the application that a shell needs before it can
// open anything: identity, window `main`, the permission tables and grants of
// the shell's own commands, and the built-in asset table. Built once at start
// and never changed afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/asset_table.h"

namespace zr::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Sizes are logical pixels. Only the settings a shell acts on are kept; the
// others are the shell's defaults.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool incognito = false;  // false: browser storage persists between runs
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
};

// One group of the shell's built-in commands ("core:window" ...).
struct PermissionTable {
  std::string group;                     // "core:window"
  std::vector<std::string> commands;     // every command of the group
  std::vector<std::string> default_set;  // the commands of its default set
};

// A command key "plugin:<group>|<command>" the page of the windows matching
// window_pattern may call, when the page is the application's own.
struct Grant {
  std::string command_key;
  std::string window_pattern;
};

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::vector<PermissionTable> permission_tables;
  std::vector<Grant> grants;
  AssetTable assets;
  // 32 x 32 RGBA, 4,096 bytes, for the window's icon.
  std::string_view default_window_icon;

  // The window with this label, if the configuration has one.
  const WindowConfig* window(std::string_view label) const;
};

// Assembles the context from constants and the built-in asset table. Reads
// nothing from disk or the environment; cannot fail.
AppContext build_app_context();

// Where a command call from a page came from, as the shell sees it.
struct Caller {
  std::string_view window_label;
  bool app_origin = false;  // the page is served by the application itself
  bool top_frame = false;   // the call came from the top frame
};

enum class CommandRoute { shell, program };

// Decides who answers a call: a "plugin:<group>|<command>" key goes to the
// shell when a grant for it matches the caller's window; any other name goes
// to the program's dispatcher. Calls from a foreign origin or a sub-frame are
// refused whatever the name. The error text names the command.
Result<CommandRoute> authorize_command(const AppContext& context, std::string_view command,
                                       const Caller& caller);

// Glob match of a window label against a grant's pattern ('*' and '?').
bool window_pattern_matches(std::string_view pattern, std::string_view label);

}  // namespace zr::config
