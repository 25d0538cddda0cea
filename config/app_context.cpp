/*
 * Assembles the application's fixed context and decides which page calls the shell may answer.
 * build_app_context expands the default sets and a few extra window commands into grants for
 * window "main", using the permission tables it has just stored. authorize_command later compares
 * a call with those grants: the command key must be equal, the window label must match the
 * pattern. Grants and the check for unknown commands build their keys with the same helper, so
 * their spelling agrees.
 */
#include "config/app_context.h"

#include "config/messages.h"
#include "config/permission_tables.h"
#include "config/window_icon.h"

namespace zr::config {

namespace {

Identity identity() {
  return Identity{
      .product_name = "ZiduravaduRERApp Portable",
      .version = "1.1.0",
      .identifier = "com.veldrastansmpapp.portable",
      .authors = "ZiduravaduRER",
      .description = "ZiduravaduRER desktop mods installer",
      .package_name = "app",
  };
}

WindowConfig main_window() {
  WindowConfig w;
  // The grants name this label too, so renaming the window here alone would leave it without any
  // shell command.
  w.label = "main";
  w.url = "index.html";
  w.title = "ZiduravaduRER Setup";
  w.width = 1600;
  w.height = 1180;
  w.min_width = 1160;
  w.min_height = 900;
  w.decorations = false;  // the interface draws its own title bar
  w.shadow = true;
  return w;
}

// "core:window" -> "window": the group part of a command key.
std::string_view key_group(std::string_view table_group) {
  const auto colon = table_group.find(':');
  return colon == std::string_view::npos ? table_group : table_group.substr(colon + 1);
}

// "core:window" and "close" give "plugin:window|close", the form in which a page names the
// command.
std::string command_key(std::string_view group, std::string_view command) {
  return "plugin:" + std::string(key_group(group)) + "|" + std::string(command);
}

// The result points into tables, so it holds only while that vector is unchanged; null means no
// such group.
const PermissionTable* find_table(const std::vector<PermissionTable>& tables, std::string_view group) {
  for (const auto& t : tables) {
    if (t.group == group) return &t;
  }
  return nullptr;
}

std::vector<Grant> grants_for_main(const std::vector<PermissionTable>& tables) {
  std::vector<Grant> grants;
  for (const auto& set : core_default_sets()) {
    // Cuts eight characters without checking them, so each set name must end in ":default":
    // "core:path:default" becomes "core:path".
    const std::string group = set.substr(0, set.size() - std::string_view(":default").size());
    const PermissionTable* table = find_table(tables, group);
    if (table == nullptr) continue;
    for (const auto& command : table->default_set) {
      grants.push_back({command_key(group, command), "main"});
    }
  }
  for (const auto& command : extra_window_grants()) {
    grants.push_back({command_key("core:window", command), "main"});
  }
  return grants;
}

// Only picks the error text after a refusal; being listed here grants nothing.
bool shell_has_command(const AppContext& context, std::string_view key) {
  for (const auto& table : context.permission_tables) {
    for (const auto& command : table.commands) {
      if (command_key(table.group, command) == key) return true;
    }
  }
  return false;
}

}  // namespace

const WindowConfig* AppContext::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

AppContext build_app_context() {
  AppContext context;
  context.identity = identity();
  context.windows.push_back(main_window());
  context.permission_tables = stock_permission_tables();
  // Must follow the line that fills permission_tables, since an empty list would yield only the
  // extra window grants.
  context.grants = grants_for_main(context.permission_tables);
  context.assets = builtin_asset_table();
  context.default_window_icon = default_window_icon_rgba();
  return context;
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last '*'.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for no characters; mark remembers where in the label to resume if
      // that fails.
      star = p++;
      mark = l;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. With
      // "*in" and "main" it takes "m", then "ma", and "in" fits.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<CommandRoute> authorize_command(const AppContext& context, std::string_view command,
                                       const Caller& caller) {
  // Comes before any look at the name, so neither a grant nor a program command can be reached
  // from a foreign page or a sub-frame.
  if (!caller.app_origin || !caller.top_frame) return fail(msg::foreign_caller(command));
  if (!command.starts_with("plugin:")) return CommandRoute::program;
  for (const auto& grant : context.grants) {
    if (grant.command_key == command && window_pattern_matches(grant.window_pattern, caller.window_label)) {
      return CommandRoute::shell;
    }
  }
  // Separates an unknown name from a known one without a grant: "plugin:window|destroy" exists and
  // gets the second message.
  if (!shell_has_command(context, command)) return fail(msg::shell_command_not_found(command));
  return fail(msg::not_allowed(command, caller.window_label));
}

}  // namespace zr::config
