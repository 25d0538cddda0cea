/*
 * Pins the JSON form of the installer settings in both directions. The writer emits 32 keys in
 * declaration order; one reader takes an object, another an array of the same values by position,
 * and a third accepts either form. kInstallerSettingsKeys ties them together, as its order is both
 * the array order and the source of the field ids. Failure cases alter a complete valid input and
 * compare the error text, so the wording and the order in which problems are found are part of
 * what callers can rely on.
 */
#include "installer/records/installer_settings.h"

#include <gtest/gtest.h>

namespace zr::records {
namespace {

using json::Value;

// Nearly every field differs from its default, so one that the writer or a reader loses breaks the
// equality checks. https_proxy stays empty to cover empty text. A new field should get a
// non-default value here too.
InstallerSettings sample() {
  InstallerSettings s;
  s.minecraft_dir = "C:\\Users\\Ann\\AppData\\Roaming\\.minecraft";
  s.launcher_kind = LauncherKind::prism;
  s.launcher_selection_confirmed = true;
  s.launcher_data_root = "/home/ann/.local/share/PrismLauncher";
  s.minecraft_memory_mib = 8192;
  s.minecraft_memory_customized = true;
  // 16 GiB in bytes, which needs more than 32 bits.
  s.system_ram_bytes = 17179869184ULL;
  s.remote_version_url = "https://example.test/version.txt";
  s.modpack_url = "https://example.test/pack.zip";
  s.archive_channel = "beta";
  s.forge_installer_name = "neoforge-installer.jar";
  s.install_forge = true;
  // The blanks at both ends must survive the round trip, as the reader doesn't trim.
  s.java_path = " /usr/lib/jvm/java-17 ";
  s.archive_password = "p\"w\\d";
  s.prefer_7z = true;
  s.seven_zip_path = "C:\\Program Files\\7-Zip\\7z.exe";
  s.local_archive_path = "/tmp/pack.zip";
  s.remote_version_urls = {"https://a.test/v", ""};
  s.modpack_urls = {"https://a.test/p"};
  s.http_proxy = "http://proxy:3128";
  s.https_proxy = "";
  s.verify_tls = true;
  s.download_timeout = -5;
  // This and the next value are the two ends of the signed 32-bit range.
  s.connect_timeout = 2147483647;
  s.step_delay_ms = -2147483648;
  s.io_throttle_ms = 3;
  s.show_forge_installer_logs = true;
  s.theme = "dark";
  s.language = "de";
  s.daily_update_notifications = true;
  s.last_update_check_date = "2026-12-01";
  // Not a date on purpose: the reader takes date fields as plain text and doesn't check their
  // form.
  s.last_update_notify_date = "Grüße";
  return s;
}

std::string write(const InstallerSettings& s) {
  std::string out;
  installer_settings_to_json(out, s);
  return out;
}

// Made by writing and parsing, so tests get a complete object to edit. It leans on the writer,
// whose text is checked on its own below.
Value sample_object() { return Value::parse(write(sample())); }

// The 26 required keys with plain values.
Value required_only() {
  Value v = sample_object();
  for (const char* key : {"launcherKind", "launcherSelectionConfirmed", "launcherDataRoot",
                          "minecraftMemoryMib", "minecraftMemoryCustomized", "systemRamBytes"}) {
    v.erase(key);
  }
  return v;
}

// Folds success into the word `accepted`, so a test compares one string whether or not it expects
// an error.
std::string read_error(const Value& v) {
  auto r = installer_settings_from_json(v);
  return r.ok() ? "accepted" : r.error();
}

TEST(InstallerSettingsJson, WritesAllKeysInDeclarationOrderCompact) {
  InstallerSettings s;
  // Keys don't always mirror the field names: download_timeout is written as downloadTimeoutSec.
  // The default launcher is official and the default memory 5120 MiB.
  EXPECT_EQ(write(s),
            R"({"minecraftDir":"","launcherKind":"official","launcherSelectionConfirmed":false,)"
            R"("launcherDataRoot":"","minecraftMemoryMib":5120,"minecraftMemoryCustomized":false,)"
            R"("systemRamBytes":null,"remoteVersionUrl":"","modpackUrl":"","archiveChannel":"",)"
            R"("forgeInstallerName":"","installForge":false,"javaPath":"","archivePassword":"",)"
            R"("prefer7z":false,"sevenZipPath":"","localArchivePath":"","remoteVersionUrls":[],)"
            R"("modpackUrls":[],"httpProxy":"","httpsProxy":"","verifyTls":false,"downloadTimeoutSec":0,)"
            R"("connectTimeoutSec":0,"stepDelayMs":0,"ioThrottleMs":0,"showForgeInstallerLogs":false,)"
            R"("theme":"","language":"","dailyUpdateNotifications":false,"lastUpdateCheckDate":"",)"
            R"("lastUpdateNotifyDate":""})");
  const std::string full = write(sample());
  EXPECT_NE(full.find(R"("systemRamBytes":17179869184,)"), std::string::npos);
  EXPECT_NE(full.find(R"("stepDelayMs":-2147483648,)"), std::string::npos);
  EXPECT_NE(full.find(R"("archivePassword":"p\"w\\d",)"), std::string::npos);
}

TEST(InstallerSettingsJson, RoundTripsThroughObjectAndArrayForms) {
  const InstallerSettings s = sample();
  auto from_object = installer_settings_from_json(Value::parse(write(s)));
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(from_object.value(), s);

  Value array = Value::array();
  const Value object = sample_object();
  // The values are fetched by this key list instead of by walking the object, because the object
  // visits its members in ascending key order and the array form needs declaration order.
  for (std::string_view key : kInstallerSettingsKeys) array.push_back(object.at(std::string(key)));
  auto from_array = installer_settings_from_seq(array);
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(from_array.value(), s);
  // Given an array, the general entry point has to choose the positional reader and arrive at the
  // same settings.
  EXPECT_EQ(installer_settings_from_value(array).value(), s);
}

TEST(InstallerSettingsJson, SixKeysHaveDefaultsAndTheOthersAreRequired) {
  auto r = installer_settings_from_json(required_only());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->launcher_kind, LauncherKind::official);
  EXPECT_FALSE(r->launcher_selection_confirmed);
  EXPECT_EQ(r->launcher_data_root, "");
  EXPECT_EQ(r->minecraft_memory_mib, 5120u);
  EXPECT_FALSE(r->minecraft_memory_customized);
  EXPECT_FALSE(r->system_ram_bytes.has_value());

  // For systemRamBytes an explicit null means the same as a missing key. That is particular to
  // this field: null for launcherKind or launcherDataRoot is a type error.
  Value with_null = required_only();
  with_null["systemRamBytes"] = nullptr;
  EXPECT_EQ(installer_settings_from_json(with_null).value(), r.value());

  // Every other key is required; the first missing one in declaration order is named.
  for (std::size_t i = 0; i < kInstallerSettingsKeys.size(); ++i) {
    // Positions 1 to 6 run from launcherKind to systemRamBytes, the keys with defaults. Moving a
    // key in the declaration order means adjusting this range.
    if (i >= 1 && i <= 6) continue;
    Value v = sample_object();
    v.erase(std::string(kInstallerSettingsKeys[i]));
    EXPECT_EQ(read_error(v), "missing field `" + std::string(kInstallerSettingsKeys[i]) + "`");
  }
  // archivePassword is erased first and also comes first in the alphabet, yet minecraftDir is
  // reported, so the check follows declaration order.
  Value two_missing = sample_object();
  two_missing.erase("archivePassword");
  two_missing.erase("minecraftDir");
  EXPECT_EQ(read_error(two_missing), "missing field `minecraftDir`");
  EXPECT_EQ(read_error(Value::object()), "missing field `minecraftDir`");
}

TEST(InstallerSettingsJson, UnknownKeysAreSkippedWhateverTheyHold) {
  Value v = sample_object();
  v["extra"] = Value::parse(R"({"deep":[1,2,{"x":null}]})");
  v["another"] = nullptr;
  // The text would be a type error for a boolean, so acceptance proves that the key wasn't
  // matched.
  v["prefer7Z"] = "not the key";  // differs from prefer7z only in case
  EXPECT_EQ(installer_settings_from_json(v).value(), sample());

  // With the exact key gone, the differently spelled one is skipped as unknown and can't fill the
  // required field.
  Value wrong_case = sample_object();
  wrong_case.erase("minecraftDir");
  wrong_case["MinecraftDir"] = "/x";
  EXPECT_EQ(read_error(wrong_case), "missing field `minecraftDir`");
}

TEST(InstallerSettingsJson, ValuesMustHaveTheFieldsTypeAndRange) {
  struct Case {
    const char* key;
    const char* value;
    std::string error;  // empty: accepted
  };
  // Limits are tried on both sides: 4294967295 is the largest u32 and passes, 4294967296 fails. A
  // number written with a fraction or an exponent counts as floating point whatever its value, so
  // 5120.0 and 5e3 are refused, and the message shows the latter as 5000.0. A list with a bad
  // element reports that element, not the list.
  const Case cases[] = {
      {"minecraftMemoryMib", "-1", "invalid value: integer `-1`, expected u32"},
      {"minecraftMemoryMib", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"minecraftMemoryMib", "4294967295", ""},
      {"minecraftMemoryMib", "5120.0", "invalid type: floating point `5120.0`, expected u32"},
      {"minecraftMemoryMib", "5e3", "invalid type: floating point `5000.0`, expected u32"},
      {"minecraftMemoryMib", "null", "invalid type: null, expected u32"},
      {"minecraftMemoryMib", "\"5120\"", "invalid type: string \"5120\", expected u32"},
      {"downloadTimeoutSec", "0", ""},
      {"stepDelayMs", "-5", ""},
      {"downloadTimeoutSec", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"connectTimeoutSec", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"systemRamBytes", "18446744073709551615", ""},
      {"systemRamBytes", "-1", "invalid value: integer `-1`, expected u64"},
      {"systemRamBytes", "1.5", "invalid type: floating point `1.5`, expected u64"},
      {"launcherKind", "null", "invalid type: null, expected string or map"},
      {"launcherKind", "\"Official\"",
       "unknown variant `Official`, expected one of `official`, `prism`, `multimc`, `modrinth`, `other`"},
      {"launcherKind", "\"modrinth\"", ""},
      {"launcherDataRoot", "null", "invalid type: null, expected a string"},
      {"archivePassword", "\"\"", ""},
      {"verifyTls", "1", "invalid type: integer `1`, expected a boolean"},
      {"modpackUrls", "[\"a\",1]", "invalid type: integer `1`, expected a string"},
      {"modpackUrls", "\"https://a.test/p\"",
       "invalid type: string \"https://a.test/p\", expected a sequence"},
      {"remoteVersionUrls", "null", "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    // One value is replaced in an otherwise valid object, so an error can come from nothing else.
    Value v = sample_object();
    v[c.key] = Value::parse(c.value);
    const std::string got = read_error(v);
    EXPECT_EQ(got, c.error.empty() ? "accepted" : c.error) << c.key << " = " << c.value;
  }

  // Texts are taken exactly as sent, blanks included.
  Value blanks = sample_object();
  blanks["theme"] = "  dark\t";
  EXPECT_EQ(installer_settings_from_json(blanks)->theme, "  dark\t");
}

TEST(InstallerSettingsJson, FirstBadValueInKeyOrderEndsTheRead) {
  // Members are visited in ascending key order: "archiveChannel" before "verifyTls".
  Value v = sample_object();
  v["verifyTls"] = "yes";
  v["archiveChannel"] = 7;
  EXPECT_EQ(read_error(v), "invalid type: integer `7`, expected a string");
  // A bad value is reported even when a required key is missing too.
  v.erase("minecraftDir");
  EXPECT_EQ(read_error(v), "invalid type: integer `7`, expected a string");
}

TEST(InstallerSettingsJson, ArrayFormLengths) {
  const Value object = sample_object();
  // Takes the first n values in declaration order and pads with 1 beyond the last key, so the
  // length is the one thing wrong with the result.
  auto array_of = [&](std::size_t n) {
    Value a = Value::array();
    for (std::size_t i = 0; i < n; ++i) {
      a.push_back(i < kInstallerSettingsKeys.size() ? object.at(std::string(kInstallerSettingsKeys[i]))
                                                    : Value(1));
    }
    return a;
  };
  struct Case {
    std::size_t length;
    std::string error;
  };
  const std::string expectation = ", expected struct InstallerSettings with 32 elements";
  // A short array falls back on defaults where they exist. With one element, positions 1 to 6 take
  // theirs and position 7, remoteVersionUrl, is the first that can't, so the error says 7 although
  // the length is 1. With no elements the read already stops at position 0. Too many elements get
  // a message of their own.
  const Case cases[] = {
      {0, "invalid length 0" + expectation},   {1, "invalid length 7" + expectation},
      {7, "invalid length 7" + expectation},   {8, "invalid length 8" + expectation},
      {31, "invalid length 31" + expectation}, {33, "invalid length 33, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto r = installer_settings_from_seq(array_of(c.length));
    ASSERT_FALSE(r.ok()) << c.length;
    EXPECT_EQ(r.error(), c.error);
  }
  Value bad_element = array_of(32);
  // Index 4 is minecraftMemoryMib, hence the u32 in the message. The text gives the value and the
  // expected type but not the position.
  bad_element[4] = -1;
  EXPECT_EQ(installer_settings_from_seq(bad_element).error(), "invalid value: integer `-1`, expected u32");
}

TEST(InstallerSettingsJson, OnlyObjectsAndArraysAreSettings) {
  for (const char* text : {"null", "\"x\"", "3", "true"}) {
    auto r = installer_settings_from_value(Value::parse(text));
    ASSERT_FALSE(r.ok());
    // Compares just the part of the message that the four kinds of value have in common.
    EXPECT_NE(r.error().find("expected struct InstallerSettings"), std::string::npos) << r.error();
  }
}

TEST(InstallerSettingsJson, FieldIdsFollowDeclarationOrderAndExactKeys) {
  // The id is the zero-based position in declaration order, so 32 keys give 0 to 31. Inserting a
  // key shifts the ids after it, and the array form shifts with them.
  EXPECT_EQ(installer_settings_field_id("minecraftDir"), 0u);
  EXPECT_EQ(installer_settings_field_id("prefer7z"), 14u);
  EXPECT_EQ(installer_settings_field_id("downloadTimeoutSec"), 22u);
  EXPECT_EQ(installer_settings_field_id("lastUpdateNotifyDate"), 31u);
  // Field names of the struct, such as prefer_7z and download_timeout, aren't keys. An unmatched
  // name gives an empty optional, so a caller has to test the result before using it as a
  // position.
  for (const char* other :
       {"prefer7Z", "prefer_7z", "download_timeout", "downloadTimeout", "", "minecraftdir"}) {
    EXPECT_FALSE(installer_settings_field_id(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace zr::records
