/*
 * Checks the built-in application context and the gate that commands from the page go through. The
 * context holds the window's configuration, the tables of known shell commands and the grants,
 * which name the ones a window may use. authorize_command combines these with the caller to give
 * either a route or an error text.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zr::config {
namespace {

TEST(AppContext, IdentityAndWindowMain) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.identity.product_name, "ZiduravaduRERApp Portable");
  EXPECT_EQ(context.identity.version, "1.1.0");
  EXPECT_EQ(context.identity.identifier, "com.veldrastansmpapp.portable");
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig* main = context.window("main");
  // Stops the test here, since the lines below read through the pointer.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "ZiduravaduRER Setup");
  EXPECT_EQ(main->width, 1600);
  EXPECT_EQ(main->height, 1180);
  EXPECT_EQ(main->min_width, 1160);
  EXPECT_EQ(main->min_height, 900);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->shadow);
  EXPECT_TRUE(main->resizable);
  EXPECT_FALSE(main->incognito);
  EXPECT_EQ(context.window("other"), nullptr);
  // 32 by 32 pixels at four bytes each.
  EXPECT_EQ(context.default_window_icon.size(), 32u * 32u * 4u);
}

TEST(AppContext, GrantsPerGroupMatchTheTables) {
  const AppContext context = build_app_context();
  std::map<std::string, std::size_t> all, granted;
  // Counts what each table knows; the loop over the grants then counts what is allowed, so the two
  // can differ for a group.
  for (const auto& t : context.permission_tables) all[t.group] = t.commands.size();
  std::set<std::string> unique;
  for (const auto& g : context.grants) {
    EXPECT_EQ(g.window_pattern, "main");
    // insert reports false for a key already seen, so a command granted twice fails here.
    EXPECT_TRUE(unique.insert(g.command_key).second) << g.command_key;
    const auto bar = g.command_key.find('|');
    // Cuts the group out of the key: "plugin:" is 7 characters long, so in "plugin:window|close"
    // the bar is at 13 and the 6 characters between give "core:window".
    granted["core:" + g.command_key.substr(7, bar - 7)]++;
  }
  // Each pair is the number of commands known and the number granted. Adding a command or a grant
  // means changing the pair, and for a grant the total below too.
  const std::map<std::string, std::pair<std::size_t, std::size_t>> expected{
      {"core:app", {14, 7}},   {"core:event", {4, 4}},    {"core:image", {5, 5}},
      {"core:menu", {22, 22}}, {"core:path", {8, 8}},     {"core:resources", {1, 1}},
      {"core:tray", {11, 11}}, {"core:webview", {18, 4}}, {"core:window", {77, 30}}};
  for (const auto& [group, counts] : expected) {
    EXPECT_EQ(all[group], counts.first) << group;
    EXPECT_EQ(granted[group], counts.second) << group;
  }
  // The granted numbers above add up to 92, so this also catches a grant in a group the list does
  // not name.
  EXPECT_EQ(context.grants.size(), 92u);
}

// The route is compared only when the command is allowed and the error part only when it is
// refused; the other field is then a filler.
struct AuthCase {
  const char* command;
  Caller caller;
  bool ok;
  CommandRoute route;
  const char* error_part;
};

TEST(AuthorizeCommand, Table) {
  const AppContext context = build_app_context();
  // The caller that passes every check of its own. The refusals at the end of the table each
  // change one of its three values.
  const Caller page{"main", true, true};
  const AuthCase cases[] = {
      {"plugin:window|close", page, true, CommandRoute::shell, ""},
      {"plugin:window|minimize", page, true, CommandRoute::shell, ""},
      {"plugin:window|start_dragging", page, true, CommandRoute::shell, ""},
      {"plugin:window|toggle_maximize", page, true, CommandRoute::shell, ""},
      {"plugin:window|internal_toggle_maximize", page, true, CommandRoute::shell, ""},
      {"plugin:window|is_maximized", page, true, CommandRoute::shell, ""},
      {"plugin:app|version", page, true, CommandRoute::shell, ""},
      {"plugin:event|listen", page, true, CommandRoute::shell, ""},
      {"plugin:event|unlisten", page, true, CommandRoute::shell, ""},
      // in the tables but outside the grants
      {"plugin:window|set_size", page, false, CommandRoute::shell, "plugin:window|set_size not allowed"},
      {"plugin:webview|print", page, false, CommandRoute::shell, "plugin:webview|print not allowed"},
      // no such shell command at all
      {"plugin:window|fly", page, false, CommandRoute::shell, "plugin:window|fly not found"},
      {"plugin:fs|read_file", page, false, CommandRoute::shell, "plugin:fs|read_file not found"},
      // the program's own commands pass without a grant; unknown ones too (the dispatcher answers)
      {"get_launch_options", page, true, CommandRoute::program, ""},
      {"run_install", page, true, CommandRoute::program, ""},
      {"no_such_command", page, true, CommandRoute::program, ""},
      // another window label matches no grant
      {"plugin:window|close", Caller{"other", true, true}, false, CommandRoute::shell, "not allowed"},
      // a foreign origin or a sub-frame is refused for every command
      {"get_launch_options", Caller{"main", false, true}, false, CommandRoute::program,
       "get_launch_options not allowed"},
      {"plugin:app|version", Caller{"main", false, true}, false, CommandRoute::shell,
       "plugin:app|version not allowed"},
      {"run_install", Caller{"main", true, false}, false, CommandRoute::program, "run_install not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto result = authorize_command(context, c.command, c.caller);
    // The message is built only on a mismatch, and the result may then be a success with no error
    // to read, hence the condition.
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? "" : result.error());
    if (c.ok) {
      EXPECT_EQ(result.value(), c.route);
    } else {
      // A part of the text is enough, so a case can name just "not allowed".
      EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    }
  }
}

// The pattern must cover the whole label, so "main" does not match "main2". A star may stand for
// nothing at all, as the empty label shows, and an empty pattern does not match "main".
TEST(WindowPattern, Globs) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"main", "main", true}, {"main", "mai", false}, {"main", "main2", false},
      {"m*", "main", true},   {"*", "", true},        {"ma?n", "main", true},
      {"*n", "main", true},   {"*x*", "main", false}, {"", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_pattern_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
  }
}

}  // namespace
}  // namespace zr::config
