/*
 * Pins how parsed JSON values turn into install requests, system profile requests and enum words,
 * and the exact error text that each malformed value gives. The install request tests take their
 * settings from the real settings writer, so they exercise writer and reader together. A request
 * or its error is folded into one string, which lets accepted and refused inputs share a table.
 * Object and array spellings of a record are both covered, since the readers accept either.
 */
#include <gtest/gtest.h>

#include "installer/records/enums.h"
#include "installer/records/install_records.h"
#include "installer/records/system_records.h"

namespace zr::records {
namespace {

using json::Value;

// Uses the writer on a default record rather than a hand-written literal, so every settings member
// the reader requires is present. If writer and reader disagree about a member, the accepting rows
// below fail.
std::string settings_text() {
  std::string out;
  installer_settings_to_json(out, InstallerSettings{});
  return out;
}

// `members` is a bare run of object members without braces. The comma is added when there is
// something to follow it, because `{"settings":{...},}` would not be valid JSON.
Value request(std::string_view members) {
  return Value::parse("{\"settings\":" + settings_text() + (members.empty() ? "" : ",") +
                      std::string(members) + "}");
}

// Gives the error text for a refused request, otherwise a summary of the action, the steps to skip
// and the force flag. The settings are left out of the summary, so a test that cares about them
// has to compare them itself.
std::string outcome(const Result<InstallRequest>& r) {
  if (!r.ok()) return r.error();
  // Building the string from `data()` reads up to a terminating null, so the action word has to be
  // null-terminated.
  std::string text = install_action_word(r->action).data();
  text += " skip=[";
  // `std::to_string` promotes the byte to int and prints digits, where appending the byte itself
  // would add a raw character. The comma follows each step, so steps 4 and 7 would read
  // `skip=[4,7,]`.
  for (std::uint8_t step : r->skip_steps) text += std::to_string(step) + ",";
  text += "] force=" + std::string(r->force_reinstall ? "true" : "false");
  return text;
}

TEST(InstallRequestReader, ObjectForm) {
  struct Case {
    std::string members;
    std::string outcome;
  };
  // Skip steps keep their order and duplicates and must be whole numbers from 0 to 255: 256 and -1
  // are bad values, while 2.0 is already a wrong type. Leaving out `skipSteps` or `forceReinstall`
  // gives an empty list or false, but an explicit null is refused. The action may be a word or a
  // map with that word as its single key and null as its value. Keys are case-sensitive, so
  // `SkipSteps` counts as unknown and its string value is ignored.
  const Case cases[] = {
      {R"("action":"install")", "install skip=[] force=false"},
      {R"("action":"uninstall","skipSteps":[0,255,3,3],"forceReinstall":true)",
       "uninstall skip=[0,255,3,3,] force=true"},
      {R"("action":"install","skipSteps":[256])", "invalid value: integer `256`, expected u8"},
      {R"("action":"install","skipSteps":[-1])", "invalid value: integer `-1`, expected u8"},
      {R"("action":"install","skipSteps":[2.0])", "invalid type: floating point `2.0`, expected u8"},
      {R"("action":"install","skipSteps":null)", "invalid type: null, expected a sequence"},
      {R"("action":"install","forceReinstall":null)", "invalid type: null, expected a boolean"},
      {R"("action":"install","forceReinstall":0)", "invalid type: integer `0`, expected a boolean"},
      {R"("action":"install","forceReinstall":"true")", "invalid type: string \"true\", expected a boolean"},
      {R"("action":"Install")", "unknown variant `Install`, expected `install` or `uninstall`"},
      {R"("action":{"install":null})", "install skip=[] force=false"},
      {R"("action":{"install":true})", "invalid type: boolean `true`, expected unit"},
      {R"("action":{})", "invalid value: map, expected map with a single key"},
      {R"("action":{"install":null,"uninstall":null})", "invalid value: map, expected map with a single key"},
      {R"("action":{"repair":null})", "unknown variant `repair`, expected `install` or `uninstall`"},
      {R"("action":1)", "invalid type: integer `1`, expected string or map"},
      {R"("action":"install","extra":{"a":[null]},"SkipSteps":"x")", "install skip=[] force=false"},
      {R"("forceReinstall":true)", "missing field `action`"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(install_request_from_json(request(c.members))), c.outcome) << c.members;

  // These inputs bypass `request()`, which puts valid settings into each object. With both
  // required members absent, the action is the one reported.
  EXPECT_EQ(outcome(install_request_from_json(Value::parse("{}"))), "missing field `action`");
  EXPECT_EQ(outcome(install_request_from_json(Value::parse(R"({"action":"install"})"))),
            "missing field `settings`");
  // A null settings member counts as present with the wrong type, not as missing.
  EXPECT_EQ(outcome(install_request_from_json(Value::parse(R"({"action":"install","settings":null})"))),
            "invalid type: null, expected struct InstallerSettings");
  // An empty settings object gets as far as the settings reader, whose own missing field then
  // becomes the error of the whole request.
  EXPECT_EQ(outcome(install_request_from_json(Value::parse(R"({"action":"install","settings":{}})"))),
            "missing field `minecraftDir`");
}

// In the array form position replaces the key: action, settings, skip steps, force flag. The last
// two may be left off, yet the length error still speaks of all 4 elements. A fifth element is
// refused with a different message. The nested settings accept an array as well, which is why `[]`
// there complains about a length of 0 and not about a type.
TEST(InstallRequestReader, ArrayFormAndOtherKinds) {
  const std::string s = settings_text();
  struct Case {
    std::string json;
    std::string outcome;
  };
  const Case cases[] = {
      {"[\"install\"," + s + "]", "install skip=[] force=false"},
      {"[\"uninstall\"," + s + ",[4]]", "uninstall skip=[4,] force=false"},
      {"[\"install\"," + s + ",[],true]", "install skip=[] force=true"},
      {"[\"install\"]", "invalid length 1, expected struct InstallRequest with 4 elements"},
      {"[]", "invalid length 0, expected struct InstallRequest with 4 elements"},
      {"[\"install\"," + s + ",[],true,1]", "invalid length 5, expected fewer elements in array"},
      {"[\"install\",[]]", "invalid length 0, expected struct InstallerSettings with 32 elements"},
      {"null", "invalid type: null, expected struct InstallRequest"},
      {"\"install\"", "invalid type: string \"install\", expected struct InstallRequest"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(install_request_from_json(Value::parse(c.json))), c.outcome) << c.json;
}

// Covers what `outcome` leaves out. The values differ from the defaults, so a reader that dropped
// the settings would fail, and the backslashes in the path must survive escaping and parsing.
TEST(InstallRequestReader, CarriesTheSettingsRecord) {
  InstallerSettings settings;
  settings.minecraft_dir = "D:\\Games\\.minecraft";
  settings.launcher_kind = LauncherKind::multimc;
  // The settings writer appends to the string it is given, so the opening of the request can
  // already be in place.
  std::string text = R"({"action":"install","settings":)";
  installer_settings_to_json(text, settings);
  text += "}";
  auto r = install_request_from_json(Value::parse(text));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->settings, settings);
}

// Both members are required, but an empty string satisfies the requirement: presence is checked
// here, not content. When both are missing, `minecraftDir` is named first. The array form takes
// the folder first and the Java path second, with no optional tail.
TEST(SystemProfileRequestReader, Forms) {
  struct Case {
    std::string_view json;
    std::string outcome;
  };
  const Case cases[] = {
      {R"({"minecraftDir":"/mc","javaPath":""})", "/mc|"},
      {R"({"javaPath":"/j","minecraftDir":"/mc","other":[1]})", "/mc|/j"},
      {R"({"javaPath":null,"minecraftDir":"/mc"})", "invalid type: null, expected a string"},
      {R"({})", "missing field `minecraftDir`"},
      {R"({"javaPath":"/j"})", "missing field `minecraftDir`"},
      {R"({"minecraftDir":"/mc"})", "missing field `javaPath`"},
      {R"(["/mc","/j"])", "/mc|/j"},
      {R"(["/mc"])", "invalid length 1, expected struct SystemProfileRequest with 2 elements"},
      {R"(["/mc","/j","x"])", "invalid length 3, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct SystemProfileRequest"},
  };
  for (const Case& c : cases) {
    auto r = system_profile_request_from_json(Value::parse(c.json));
    EXPECT_EQ(r.ok() ? r->minecraft_dir + "|" + r->java_path : r.error(), c.outcome) << c.json;
  }
}

TEST(EnumerationJson, WordsInBothDirections) {
  const std::pair<LauncherKind, std::string_view> kinds[] = {{LauncherKind::official, "official"},
                                                             {LauncherKind::prism, "prism"},
                                                             {LauncherKind::multimc, "multimc"},
                                                             {LauncherKind::modrinth, "modrinth"},
                                                             {LauncherKind::other, "other"}};
  for (const auto& [kind, word] : kinds) {
    std::string out;
    launcher_kind_to_json(out, kind);
    EXPECT_EQ(out, "\"" + std::string(word) + "\"");
    EXPECT_EQ(launcher_kind_from_json(Value::parse(out)).value(), kind);
    // `out` already carries its quotes, so it can serve directly as the key: `"prism"` becomes
    // `{"prism":null}`, the map spelling of the same value.
    EXPECT_EQ(launcher_kind_from_json(Value::parse("{" + out + ":null}")).value(), kind);
  }
  // Matching is case-sensitive. With five words the message lists them after "one of", unlike the
  // "`install` or `uninstall`" wording used for two.
  EXPECT_EQ(launcher_kind_from_json(Value::parse(R"("Prism")")).error(),
            "unknown variant `Prism`, expected one of `official`, `prism`, `multimc`, `modrinth`, `other`");
  EXPECT_EQ(launcher_kind_from_json(Value::parse("[]")).error(),
            "invalid type: sequence, expected string or map");
  std::string action;
  install_action_to_json(action, InstallAction::uninstall);
  EXPECT_EQ(action, R"("uninstall")");
}

}  // namespace
}  // namespace zr::records
