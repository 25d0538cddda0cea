/*
 * Feeds argument lists to the launch option parser and compares what comes back. The result has
 * two halves: overrides holds values that can stand in for settings, plus the window options,
 * while runtime holds the action and auto-run. Most cases rest on one rule: a value that is
 * refused leaves its field as it was, either unset or at the earlier accepted value.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zr::app {
namespace {

// Taking the vector by value lets each test pass a braced list directly, including an empty one.
LaunchOptions parse(std::vector<std::string> args) { return parse_launch_options(args); }

TEST(LaunchOptions, NoArgumentsGiveNothing) {
  auto opts = parse({});
  EXPECT_EQ(opts.overrides, LaunchOverrides{});
  EXPECT_FALSE(opts.overrides.overrides_settings());
  EXPECT_EQ(opts.runtime.action, std::nullopt);
  EXPECT_FALSE(opts.runtime.auto_run);
}

TEST(LaunchOptions, ValueFlagTakesTheNextArgumentEvenWhenItLooksLikeAFlag) {
  // The theme flag consumes "--auto-run" as its value. That is no known theme, so theme stays
  // unset, and the consumed word is not read again as a switch.
  auto opts = parse({"--theme", "--auto-run"});
  EXPECT_EQ(opts.overrides.theme, std::nullopt);
  EXPECT_FALSE(opts.runtime.auto_run);
}

TEST(LaunchOptions, ValueFlagAsLastArgumentDoesNothing) {
  auto opts = parse({"--action"});
  EXPECT_EQ(opts.runtime.action, std::nullopt);
}

TEST(LaunchOptions, WordValues) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> theme, action, channel;
  };
  // Columns after the arguments are theme, action and channel, with {} meaning unset. Known words
  // are matched after trimming and lowercasing, so " UNINSTALL " gives "uninstall". A later valid
  // word replaces an earlier one, but an unknown one does not: dark then blue stays dark. Flag
  // names themselves must match exactly, and the "=" form is not accepted.
  const Case cases[] = {
      {{"--action", "Install"}, {}, "install", {}},
      {{"--action", " UNINSTALL "}, {}, "uninstall", {}},
      {{"--action", "repair"}, {}, {}, {}},
      {{"--action", "install", "--action", "repair"}, {}, "install", {}},
      {{"--theme", "dark", "--theme", "LIGHT"}, "light", {}, {}},
      {{"--theme", "dark", "--theme", "blue"}, "dark", {}, {}},
      {{"--theme", "\tauto\n"}, "auto", {}, {}},
      {{"--archive-channel", "Beta"}, {}, {}, "beta"},
      {{"--archive-channel", "nightly"}, {}, {}, {}},
      {{"--theme=dark"}, {}, {}, {}},
      {{"--Theme", "dark"}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto opts = parse(c.args);
    // The "--theme=dark" row has a single argument, so the second is read only when present.
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(opts.overrides.theme, c.theme);
    EXPECT_EQ(opts.runtime.action, c.action);
    EXPECT_EQ(opts.overrides.archive_channel, c.channel);
  }
}

TEST(LaunchOptions, TextValuesAreTrimmedAndBlankOnesRefused) {
  auto opts = parse({"--language", "  de  ", "--archive-url", " https://x/a.zip ", "--version-url", "   ",
                     "--minecraft-dir", "/games/mc", "--local-archive", "\u3000"});
  EXPECT_EQ(opts.overrides.language, "de");
  EXPECT_EQ(opts.overrides.modpack_url, "https://x/a.zip");
  EXPECT_EQ(opts.overrides.remote_version_url, std::nullopt);
  EXPECT_EQ(opts.overrides.minecraft_dir, "/games/mc");
  EXPECT_EQ(opts.overrides.local_archive_path, std::nullopt);  // ideographic space is white space
  EXPECT_TRUE(opts.overrides.overrides_settings());
}

TEST(LaunchOptions, LanguageKeepsLetterCase) {
  EXPECT_EQ(parse({"--language", "pt-BR"}).overrides.language, "pt-BR");
}

TEST(LaunchOptions, InvalidUtf8IsNeverAFlagNorAValue) {
  // The bytes ff and fe can't occur in UTF-8, and c3 opens a two-byte sequence that is cut short
  // here. The path is refused whole instead of being kept up to its bad byte.
  auto opts = parse({"\xff--auto-run", "--minecraft-dir", "/games/\xfe", "--language", "\xc3"});
  EXPECT_FALSE(opts.runtime.auto_run);
  EXPECT_EQ(opts.overrides.minecraft_dir, std::nullopt);
  EXPECT_EQ(opts.overrides.language, std::nullopt);
}

TEST(LaunchOptions, LastForgeSwitchDecides) {
  // The field has three states: true, false, and unset when no switch was given. Both --no-forge
  // and --skip-forge set false.
  EXPECT_EQ(parse({"--no-forge", "--install-forge"}).overrides.install_forge, true);
  EXPECT_EQ(parse({"--install-forge", "--skip-forge"}).overrides.install_forge, false);
  EXPECT_EQ(parse({"--no-forge"}).overrides.install_forge, false);
  EXPECT_EQ(parse({}).overrides.install_forge, std::nullopt);
  EXPECT_TRUE(parse({"--install-forge"}).overrides.overrides_settings());
}

TEST(LaunchOptions, Switches) {
  // The stray word is skipped without ending the parse, as the width after it is still read.
  auto opts =
      parse({"--auto-run", "--always-on-top", "--start-maximized", "stray", "--window-width", "1000"});
  EXPECT_TRUE(opts.runtime.auto_run);
  EXPECT_TRUE(opts.overrides.always_on_top);
  EXPECT_TRUE(opts.overrides.start_maximized);
  EXPECT_EQ(opts.overrides.window_width, 1000.0);
  // Window options and auto-run do not count as overriding settings, unlike --install-forge alone.
  EXPECT_FALSE(opts.overrides.overrides_settings());
}

TEST(LaunchOptions, WindowDimensions) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* flag;
    const char* value;
    std::optional<double> expected;
  };
  // The minimums are inclusive: 720 for width, 520 for height. The whole text must be a decimal
  // number, and unlike text values it is not trimmed, so " 800" is refused. Hex 0x400 would be
  // 1024 and pass the minimum, so its refusal shows that hex is not read. There is no upper limit,
  // which is why infinity is accepted, while 1e-400 is far below the minimum.
  const Case cases[] = {
      {"--window-width", "719", {}},       {"--window-width", "720", 720.0},
      {"--window-width", "1e3", 1000.0},   {"--window-width", "1E3", 1000.0},
      {"--window-width", "+800.5", 800.5}, {"--window-width", "800.", 800.0},
      {"--window-width", "inf", inf},      {"--window-width", "Infinity", inf},
      {"--window-width", "-inf", {}},      {"--window-width", "nan", {}},
      {"--window-width", "1e400", inf},  // beyond a double: infinity
      {"--window-width", "1e-400", {}},    {"--window-width", "-1e400", {}},
      {"--window-width", "NaN", {}},       {"--window-width", " 800", {}},
      {"--window-width", "800 ", {}},      {"--window-width", "0x400", {}},
      {"--window-width", "800px", {}},     {"--window-width", "1e", {}},
      {"--window-width", ".", {}},         {"--window-width", "", {}},
      {"--window-height", "519.99", {}},   {"--window-height", "520", 520.0},
      {"--window-height", ".52e3", 520.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " '" + c.value + "'");
    auto o = parse({c.flag, c.value}).overrides;
    auto got = std::string(c.flag) == "--window-width" ? o.window_width : o.window_height;
    EXPECT_EQ(got, c.expected);
  }
}

TEST(LaunchOptions, RefusedDimensionKeepsEarlierValue) {
  // 10 is under the 720 minimum, so the earlier 900 stays.
  auto o = parse({"--window-width", "900", "--window-width", "10"}).overrides;
  EXPECT_EQ(o.window_width, 900.0);
}

}  // namespace
}  // namespace zr::app
