// The shell's stock permission tables: every built-in command per group and
// the commands of each group's default set.
#include "config/permission_tables.h"

namespace zr::config {

namespace {

using List = std::vector<std::string>;

// The first list holds what the shell knows, the second what grants_for_main hands to the window.
// Of 14 commands 7 are in the default set; "app_hide", for one, is known but refused.
PermissionTable app_table() {
  return {"core:app",
          List{"version", "name", "tauri_version", "identifier", "bundle_type", "app_show", "app_hide",
               "fetch_data_store_identifiers", "remove_data_store", "default_window_icon", "set_app_theme",
               "set_dock_visibility", "register_listener", "remove_listener"},
          List{"version", "name", "tauri_version", "identifier", "bundle_type", "register_listener",
               "remove_listener"}};
}

PermissionTable event_table() {
  List all{"listen", "unlisten", "emit", "emit_to"};
  // The one list is copied into both fields, so every event command is also granted by default,
  // and a name added to it is granted at once.
  return {"core:event", all, all};
}

PermissionTable image_table() {
  List all{"new", "from_bytes", "from_path", "rgba", "size"};
  return {"core:image", all, all};
}

// The whole list doubles as the default set, so all 22 commands are open to the main window. Names
// such as "new" and "set_icon" also occur in other groups; the group part of the key keeps them
// apart, as in "plugin:menu|new" and "plugin:tray|new".
PermissionTable menu_table() {
  List all{"new",
           "append",
           "prepend",
           "insert",
           "remove",
           "remove_at",
           "items",
           "get",
           "popup",
           "create_default",
           "set_as_app_menu",
           "set_as_window_menu",
           "text",
           "set_text",
           "is_enabled",
           "set_enabled",
           "set_accelerator",
           "set_as_windows_menu_for_nsapp",
           "set_as_help_menu_for_nsapp",
           "is_checked",
           "set_checked",
           "set_icon"};
  return {"core:menu", all, all};
}

PermissionTable path_table() {
  List all{"resolve_directory", "resolve", "normalize", "join",
           "dirname",           "extname", "basename",  "is_absolute"};
  return {"core:path", all, all};
}

// This "close" becomes "plugin:resources|close" and is granted by default. The window command of
// the same name has a key of its own and needs the extra grant.
PermissionTable resources_table() { return {"core:resources", List{"close"}, List{"close"}}; }

PermissionTable tray_table() {
  List all{"new",
           "get_by_id",
           "remove_by_id",
           "set_icon",
           "set_menu",
           "set_tooltip",
           "set_title",
           "set_visible",
           "set_temp_dir_path",
           "set_icon_as_template",
           "set_show_menu_on_left_click"};
  return {"core:tray", all, all};
}

// Only 4 of the 18 commands are in the default set. Those names are written out in both lists and
// must agree: a grant is made from the second list without consulting the first.
PermissionTable webview_table() {
  return {
      "core:webview",
      List{"get_all_webviews", "webview_position", "webview_size", "create_webview", "create_webview_window",
           "internal_toggle_devtools", "set_webview_size", "set_webview_position", "set_webview_focus",
           "set_webview_zoom", "webview_close", "webview_hide", "webview_show", "print", "reparent",
           "clear_all_browsing_data", "set_webview_background_color", "set_webview_auto_resize"},
      List{"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}};
}

// Serves both as the window group's default set and as the start of its full list, so a name added
// here is known and granted together. Most entries only read state, but "internal_toggle_maximize"
// is among them and is therefore granted too.
List window_queries() {
  return {"get_all_windows",    "scale_factor",
          "inner_position",     "outer_position",
          "inner_size",         "outer_size",
          "is_fullscreen",      "is_minimized",
          "is_maximized",       "is_focused",
          "is_decorated",       "is_resizable",
          "is_maximizable",     "is_minimizable",
          "is_closable",        "is_visible",
          "is_enabled",         "title",
          "current_monitor",    "primary_monitor",
          "monitor_from_point", "available_monitors",
          "cursor_position",    "theme",
          "is_always_on_top",   "internal_toggle_maximize"};
}

PermissionTable window_table() {
  List all = window_queries();
  // Names added here become known to the shell but stay refused; to open one to the main window,
  // list it in extra_window_grants as well.
  for (const char* c : {"create",
                        "center",
                        "request_user_attention",
                        "set_enabled",
                        "set_resizable",
                        "set_maximizable",
                        "set_minimizable",
                        "set_closable",
                        "set_title",
                        "maximize",
                        "unmaximize",
                        "minimize",
                        "unminimize",
                        "show",
                        "hide",
                        "close",
                        "destroy",
                        "set_decorations",
                        "set_shadow",
                        "set_effects",
                        "set_always_on_top",
                        "set_always_on_bottom",
                        "set_visible_on_all_workspaces",
                        "set_content_protected",
                        "set_size",
                        "set_min_size",
                        "set_max_size",
                        "set_size_constraints",
                        "set_position",
                        "set_fullscreen",
                        "set_simple_fullscreen",
                        "set_focus",
                        "set_focusable",
                        "set_skip_taskbar",
                        "set_cursor_grab",
                        "set_cursor_visible",
                        "set_cursor_icon",
                        "set_cursor_position",
                        "set_ignore_cursor_events",
                        "start_dragging",
                        "start_resize_dragging",
                        "set_progress_bar",
                        "set_badge_count",
                        "set_badge_label",
                        "set_overlay_icon",
                        "set_icon",
                        "set_title_bar_style",
                        "set_theme",
                        "toggle_maximize",
                        "set_background_color",
                        "activity_title"}) {
    all.emplace_back(c);
  }
  // The default set is a freshly built list, so moving the full one away does not affect it.
  return {"core:window", std::move(all), window_queries()};
}

}  // namespace

// Tables are looked up by group name, so their order is free. Each name must occur once, because
// find_table stops at the first match and would ignore the default set of a second table.
std::vector<PermissionTable> stock_permission_tables() {
  return {app_table(),       event_table(), image_table(),   menu_table(),  path_table(),
          resources_table(), tray_table(),  webview_table(), window_table()};
}

// Each entry is a table's group name plus ":default", and the nine here cover all nine tables.
// Removing one withdraws that group's default grants while its commands stay known, so calls to
// them are answered with "not allowed" instead of "not found". A name without a table adds no
// grants and raises no error.
std::vector<std::string> core_default_sets() {
  return {"core:path:default",      "core:event:default", "core:window:default",
          "core:webview:default",   "core:app:default",   "core:image:default",
          "core:resources:default", "core:menu:default",  "core:tray:default"};
}

// Bare names from the window group, which grants_for_main prefixes itself. None of them is in
// window_queries, so without this list the page could not close, minimize, drag or maximize its
// window through these commands. They are not checked against the table and must be spelled as
// they are there.
std::vector<std::string> extra_window_grants() {
  return {"close", "minimize", "start_dragging", "toggle_maximize"};
}

}  // namespace zr::config
