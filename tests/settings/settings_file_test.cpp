/*
 * Checks how installer settings are found, read, normalised, saved and turned into effective
 * values, using real files at the paths the settings code reports. Most tests put bytes at
 * current_file() or legacy_file(), call read_settings_file() and look at the record that comes
 * back. The save tests go the other way, from a record through write_settings_file() to the bytes
 * on disk, and often load the result again. The rules differ by stage: loading, saving and
 * effective_settings() treat blanks, channels and old URLs differently, so an expectation from one
 * stage must not be carried over to another. The files and environment variables are shared state,
 * so the order of steps within a test matters.
 */
#include "installer/settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "installer/settings/paths.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/unreadable_files.h"
#endif

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Both constants come from the code under test, so comparing with them only shows that the release
// default was chosen. The text of the addresses is checked separately in DefaultsPerChannel.
const std::string kReleaseVersion = default_version_url("release");
const std::string kReleaseArchive = default_modpack_url("release");

// The path is worked out anew at each call, so it follows the environment variables in force at
// that moment.
fs::path current_file() { return fs::path(settings_path()); }
fs::path legacy_file() { return fs::path(legacy_settings_path()); }

#ifdef _WIN32
TEST(SettingsPath, WindowsUnderTheRoamingFolder) {
  // The user name holds the two UTF-8 bytes of a non-ASCII letter. They must come back unchanged
  // in both paths, which shows that the variable is not passed through a narrower code page.
  ScopedEnv appdata("APPDATA", "C:\\Users\\J\xC3\xB6rg\\AppData\\Roaming");
  EXPECT_EQ(settings_path(), "C:\\Users\\J\xC3\xB6rg\\AppData\\Roaming\\veldrastansmpapp\\settings.json");
  EXPECT_EQ(legacy_settings_path(), "C:\\Users\\J\xC3\xB6rg\\AppData\\Roaming\\zorurerir\\settings.json");
}
#else
TEST(SettingsPath, UnderTheRoamingFolder) {
  // The inner blocks limit each APPDATA value to its own checks. HOME stays set throughout, so the
  // first two blocks also show that APPDATA wins over it.
  ScopedEnv home("HOME", "/home/player");
  {
    ScopedEnv appdata("APPDATA", "/roaming");
    EXPECT_EQ(settings_path(), "/roaming/veldrastansmpapp/settings.json");
    EXPECT_EQ(legacy_settings_path(), "/roaming/zorurerir/settings.json");
  }
  {
    // An empty APPDATA still counts as set: the result is a path relative to the working folder,
    // not the one under HOME. Only the unset variable further down leads to the .config folder.
    ScopedEnv appdata("APPDATA", "");
    EXPECT_EQ(settings_path(), "veldrastansmpapp/settings.json");
  }
  ScopedEnv appdata("APPDATA", nullptr);
  // XDG_CONFIG_HOME is removed as well, so that a value from the machine running the test cannot
  // decide the result in place of HOME.
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(settings_path(), "/home/player/.config/veldrastansmpapp/settings.json");
  EXPECT_EQ(legacy_settings_path(), "/home/player/.config/zorurerir/settings.json");
}
#endif

TEST(ReleaseSources, DefaultsPerChannel) {
  EXPECT_TRUE(kReleaseVersion.starts_with("https://"));
  EXPECT_TRUE(kReleaseVersion.ends_with("/storage/ziduravadurer/archives/release/version.txt"));
  EXPECT_TRUE(kReleaseArchive.ends_with("/storage/ziduravadurer/archives/release/ZiduravaduRERFiles.zip"));
  // The beta channel has no built-in addresses, so both defaults are empty, and the channel text
  // is trimmed and compared without case here. An unknown channel such as "nightly" gets the
  // release address.
  EXPECT_EQ(default_version_url(" BETA "), "");
  EXPECT_EQ(default_modpack_url("beta"), "");
  EXPECT_EQ(default_modpack_url("nightly"), kReleaseArchive);
  EXPECT_FALSE(is_legacy_modpack_url(kReleaseVersion));
  EXPECT_FALSE(is_legacy_modpack_url(kReleaseArchive));
}

TEST(ReleaseSources, LegacyUrls) {
  // A URL is recognised as old either by the archive name in it or by its host, in both cases
  // without regard to case. Surrounding blanks and a query after the name do not hide it, but a
  // merely similar name such as tolvarsmp.zip does not match.
  EXPECT_TRUE(is_legacy_modpack_url("https://old.example/TolvarSMPFiles.ZIP"));
  EXPECT_TRUE(is_legacy_modpack_url("  https://old.example/dl/tolvarsmpfiles.zip?x=1  "));
  EXPECT_TRUE(is_legacy_modpack_url("https://FILES.LEGACY-SHARE.EXAMPLE/abc"));
  EXPECT_FALSE(is_legacy_modpack_url("https://old.example/tolvarsmp.zip"));
  EXPECT_FALSE(is_legacy_modpack_url(""));
}

TEST(NormalizeChannel, OnlyATrimmedBetaIsBeta) {
  // The last entry starts with a no-break space, so trimming has to cover more than ASCII blanks.
  for (const char* beta : {"beta", "BETA", " Beta\t", "\u00a0beta"})
    EXPECT_EQ(normalize_channel(beta), "beta") << beta;
  // What does not equal "beta" after trimming becomes "release", including the empty text, longer
  // words that begin with beta and a blank inside the word.
  for (const char* release : {"", "release", "betas", "b eta", "beta-1", "nightly"}) {
    EXPECT_EQ(normalize_channel(release), "release") << release;
  }
}

TEST(ReadSettings, NoFileGivesDefaultsAndCreatesNothing) {
  const records::InstallerSettings loaded = read_settings_file();
  EXPECT_EQ(loaded, default_settings());
  EXPECT_EQ(loaded.remote_version_url, kReleaseVersion);
  EXPECT_EQ(loaded.modpack_url, kReleaseArchive);
  EXPECT_EQ(loaded.minecraft_dir, default_minecraft_dir());
  EXPECT_EQ(loaded.minecraft_memory_mib, 5120u);
  EXPECT_EQ(loaded.download_timeout, 300);
  EXPECT_EQ(loaded.connect_timeout, 30);
  EXPECT_TRUE(loaded.install_forge);
  EXPECT_TRUE(loaded.verify_tls);
  EXPECT_EQ(loaded.theme, "auto");
  EXPECT_EQ(loaded.language, "en");
  // Reading must not prepare the folders for a later save. The parent folders are checked rather
  // than the files, since a stray empty folder would otherwise go unnoticed.
  EXPECT_FALSE(fs::exists(current_file().parent_path()));
  EXPECT_FALSE(fs::exists(legacy_file().parent_path()));
}

// Separates two kinds of bad settings file. One that can be read as text but is no valid JSON
// object gives the defaults ("en"), and the older file is not consulted. One that is missing, is a
// folder or is not valid UTF-8 gives way to the older file ("fr"). A byte order mark counts as
// invalid JSON, while blanks around the document are allowed.
TEST(ReadSettings, WhichFileIsRead) {
  const std::string legacy_doc = R"({"language": "fr"})";
  struct Case {
    const char* name;
    std::function<void()> make_current;
    const char* expected_language;
  };
  const std::vector<Case> cases = {
      {"invalid_json_current", [] { write_file(current_file(), "{not json"); }, "en"},
      {"non_object_current", [] { write_file(current_file(), "[1, 2]"); }, "en"},
      {"trailing_garbage", [] { write_file(current_file(), R"({"language": "de"} x)"); }, "en"},
      {"byte_order_mark", [] { write_file(current_file(), "\xEF\xBB\xBF{\"language\": \"de\"}"); }, "en"},
      {"folder_in_place", [] { fs::create_directories(current_file()); }, "fr"},
      {"invalid_utf8", [] { write_file(current_file(), "{\"language\": \"d\xff\"}"); }, "fr"},
      {"missing_current", [] {}, "fr"},
      {"valid_current", [] { write_file(current_file(), " \n{\"language\": \"de\"}\n "); }, "de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // An earlier case may have left a file or a folder under this name, and the "missing_current"
    // case creates nothing itself, so the name has to be cleared each time.
    fs::remove_all(current_file(), ec);
    write_file(legacy_file(), legacy_doc);
    c.make_current();
    EXPECT_EQ(read_settings_file().language, c.expected_language);
  }
}

#ifndef _WIN32
// A valid settings document padded with blanks to `size` + `extra` bytes.
std::string padded_to(std::size_t size, std::size_t extra) {
  const std::string doc = R"({"language": "de"})";
  // Blanks after a JSON document are legal, so only the size can make the result unreadable. The
  // document has 18 bytes, so a call with size 100 and extra 1 adds 83 blanks and gives 101 bytes.
  return doc + std::string(size - doc.size() + extra, ' ');
}

// What stands at the settings file's name and is no file to read (a pipe, a
// link to an endless device, a file far past any settings) reads as an
// unreadable file: the older product's file, else the defaults, and at once.
TEST(ReadSettings, PipesDevicesAndHugeFilesReadAsUnreadable) {
  // Run with and without the older file to see both steps of the fallback. The padded document
  // says "de", which is neither expected answer, so a reader that accepted the oversized file
  // would be noticed.
  for (bool with_legacy : {true, false}) {
    SCOPED_TRACE(with_legacy ? "with the older file" : "without the older file");
    std::error_code ec;
    fs::remove_all(legacy_file().parent_path(), ec);
    if (with_legacy) write_file(legacy_file(), R"({"language": "fr"})");
    testing::read_each_unreadable(current_file(), padded_to(kSettingsFileLimit, 1), [&] {
      EXPECT_EQ(read_settings_file().language, with_legacy ? "fr" : "en");
    });
  }
  // Up to the limit the file is read.
  std::error_code ec;
  fs::remove_all(current_file(), ec);
  write_file(current_file(), padded_to(kSettingsFileLimit, 0));
  EXPECT_EQ(read_settings_file().language, "de");
}
#endif

// One row of the table below: a settings document and the check on the record loaded from it. The
// name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct FieldCase {
  const char* name;
  const char* document;
  std::function<void(const records::InstallerSettings&)> check;
};

class ReadSettingsField : public ::testing::TestWithParam<FieldCase> {};

// Each document holds only a few keys. The others are absent and take their defaults, and a bad
// value costs only its own field, not the rest of the document.
TEST_P(ReadSettingsField, FallsBackPerField) {
  write_file(current_file(), GetParam().document);
  GetParam().check(read_settings_file());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSettingsField,
    ::testing::Values(
        FieldCase{"beta_in_capitals", R"({"archive_channel": "BETA"})",
                  [](const records::InstallerSettings& s) {
                    EXPECT_EQ(s.archive_channel, "beta");
                    EXPECT_EQ(s.remote_version_url, "");
                    EXPECT_EQ(s.modpack_url, "");
                  }},
        FieldCase{"beta_with_blanks_is_release", R"({"archive_channel": " beta", "modpack_url": "  "})",
                  [](const records::InstallerSettings& s) {
                    // Loading ignores the case of the channel but does not trim it, unlike
                    // normalize_channel(), so " beta" means release here. With the release channel
                    // a blank or absent URL is then filled with the default.
                    EXPECT_EQ(s.archive_channel, "release");
                    EXPECT_EQ(s.remote_version_url, kReleaseVersion);
                    EXPECT_EQ(s.modpack_url, kReleaseArchive);
                  }},
        FieldCase{"channel_not_a_string", R"({"archive_channel": 1})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.archive_channel, "release"); }},
        FieldCase{
            "legacy_urls_replaced_in_release",
            R"({"modpack_url": "https://x/TOLVARSMPFILES.zip", "remote_version_url": "https://x/tolvarsmpfiles.zip/v"})",
            [](const records::InstallerSettings& s) {
              // In the release channel an old address is replaced by the default in both URL
              // fields, even where the archive name stands in the middle of the path, as in the
              // version URL.
              EXPECT_EQ(s.modpack_url, kReleaseArchive);
              EXPECT_EQ(s.remote_version_url, kReleaseVersion);
            }},
        FieldCase{
            "legacy_urls_kept_in_beta",
            R"({"archive_channel": "beta", "modpack_url": "https://x/tolvarsmpfiles.zip", "remote_version_url": "  "})",
            [](const records::InstallerSettings& s) {
              // In the beta channel both texts are kept as stored, the old archive address and the
              // blank version URL alike, because there is no default to put in their place.
              EXPECT_EQ(s.modpack_url, "https://x/tolvarsmpfiles.zip");
              EXPECT_EQ(s.remote_version_url, "  ");
            }},
        FieldCase{"launcher_kind_mixed_case", R"({"launcher_kind": "PrIsM"})",
                  [](const records::InstallerSettings& s) {
                    EXPECT_EQ(s.launcher_kind, records::LauncherKind::prism);
                  }},
        FieldCase{"launcher_kind_trailing_blank", R"({"launcher_kind": "prism "})",
                  [](const records::InstallerSettings& s) {
                    // The launcher name is compared without case but also without trimming, so one
                    // trailing blank makes it unknown, and an unknown name gives the official
                    // launcher.
                    EXPECT_EQ(s.launcher_kind, records::LauncherKind::official);
                  }},
        FieldCase{"launcher_kind_unknown", R"({"launcher_kind": "tlauncher"})",
                  [](const records::InstallerSettings& s) {
                    EXPECT_EQ(s.launcher_kind, records::LauncherKind::official);
                  }},
        FieldCase{"memory_float", R"({"minecraft_memory_mib": 4096.0})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.minecraft_memory_mib, 5120u); }},
        FieldCase{"memory_negative", R"({"minecraft_memory_mib": -1})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.minecraft_memory_mib, 5120u); }},
        FieldCase{"memory_too_large", R"({"minecraft_memory_mib": 4294967296})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.minecraft_memory_mib, 5120u); }},
        FieldCase{"memory_zero_and_max",
                  R"({"minecraft_memory_mib": 0, "system_ram_bytes": 18446744073709551615})",
                  [](const records::InstallerSettings& s) {
                    // Zero is a valid stored number for the memory field and does not fall back to
                    // 5120. The RAM field must hold the full unsigned 64-bit range, so its largest
                    // value is read without loss. By contrast 4294967296, one more than 32 bits
                    // can hold, was refused for the memory field above.
                    EXPECT_EQ(s.minecraft_memory_mib, 0u);
                    EXPECT_EQ(s.system_ram_bytes, UINT64_MAX);
                  }},
        FieldCase{"ram_null_negative_float", R"({"system_ram_bytes": null})",
                  [](const records::InstallerSettings& s) { EXPECT_FALSE(s.system_ram_bytes); }},
        FieldCase{"ram_float", R"({"system_ram_bytes": 8e9})",
                  [](const records::InstallerSettings& s) { EXPECT_FALSE(s.system_ram_bytes); }},
        FieldCase{"timeouts_zero_and_negative", R"({"download_timeout": 0, "connect_timeout": -5})",
                  [](const records::InstallerSettings& s) {
                    // Timeouts must be positive: 0 and -5 give the defaults of 300 and 30 seconds,
                    // unlike the memory field, where 0 is kept.
                    EXPECT_EQ(s.download_timeout, 300);
                    EXPECT_EQ(s.connect_timeout, 30);
                  }},
        FieldCase{"timeout_as_string", R"({"connect_timeout": "45"})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.connect_timeout, 30); }},
        FieldCase{"timeout_low_32_bits", R"({"download_timeout": 4294967596, "connect_timeout": 4294967341})",
                  [](const records::InstallerSettings& s) {
                    // Timeouts that fit 64 bits are cut to their low 32 bits: 4294967596 -
                    // 4294967296 = 300 and 4294967341 - 4294967296 = 45. The second value proves
                    // the rule, since 45 is not the default of 30, whereas 300 is also the default
                    // for downloads.
                    EXPECT_EQ(s.download_timeout, 300);
                    EXPECT_EQ(s.connect_timeout, 45);
                  }},
        FieldCase{"timeout_beyond_64_bits",
                  R"({"download_timeout": 9223372036854775808, "connect_timeout": 60.0})",
                  [](const records::InstallerSettings& s) {
                    // 9223372036854775808 is 2^63, one past the largest signed 64-bit number, so
                    // it is refused instead of being cut. 60.0 is refused because it is written as
                    // a float, although its value is whole.
                    EXPECT_EQ(s.download_timeout, 300);
                    EXPECT_EQ(s.connect_timeout, 30);
                  }},
        FieldCase{"delays_always_zero", R"({"step_delay_ms": 250, "io_throttle_ms": 9})",
                  [](const records::InstallerSettings& s) {
                    // Stored delays are ignored on loading, whatever their value.
                    EXPECT_EQ(s.step_delay_ms, 0);
                    EXPECT_EQ(s.io_throttle_ms, 0);
                  }},
        FieldCase{"list_from_single_string", R"({"modpack_urls": "  https://m.example/a.zip \t"})",
                  [](const records::InstallerSettings& s) {
                    // A plain string is accepted where a list is expected. It is trimmed and
                    // becomes the only entry.
                    EXPECT_EQ(s.modpack_urls, std::vector<std::string>{"https://m.example/a.zip"});
                  }},
        FieldCase{"list_from_mixed_array",
                  R"({"modpack_urls": ["https://a", 5, "", null], "remote_version_urls": " "})",
                  [](const records::InstallerSettings& s) {
                    // Entries that are not strings are dropped, but an empty string inside an
                    // array is kept. A blank text in place of the array gives an empty list, not a
                    // list with one blank entry.
                    EXPECT_EQ(s.modpack_urls, (std::vector<std::string>{"https://a", ""}));
                    EXPECT_TRUE(s.remote_version_urls.empty());
                  }},
        FieldCase{"password_is_loaded", R"({"archive_password": "hunter2"})",
                  [](const records::InstallerSettings& s) { EXPECT_EQ(s.archive_password, "hunter2"); }},
        FieldCase{"texts_not_trimmed_but_dates_are",
                  R"({"java_path": " /j ", "theme": " dark ", "last_update_check_date": " 2025-01-02 "})",
                  [](const records::InstallerSettings& s) {
                    EXPECT_EQ(s.java_path, " /j ");
                    EXPECT_EQ(s.theme, " dark ");
                    EXPECT_EQ(s.last_update_check_date, "2025-01-02");
                  }},
        // A blank language is none chosen yet; the interface then follows the system.
        FieldCase{"blanks_take_defaults", R"({"minecraft_dir": " ", "theme": "", "language": "\t"})",
                  [](const records::InstallerSettings& s) {
                    EXPECT_EQ(s.minecraft_dir, default_minecraft_dir());
                    EXPECT_EQ(s.theme, "auto");
                    // A blank language is stored as the empty text and not as "en", the value for
                    // an absent key, so the two cases stay distinguishable.
                    EXPECT_EQ(s.language, "");
                  }},
        FieldCase{"wrong_kinds_and_case_keep_defaults",
                  R"({"install_forge": "false", "verify_tls": 0, "Language": "de", "theme": null})",
                  [](const records::InstallerSettings& s) {
                    // There is no conversion between kinds: the text "false" and the number 0 are
                    // not booleans, so both switches keep their default of true. Keys are compared
                    // with case, so "Language" is an unknown key and the language stays "en".
                    EXPECT_TRUE(s.install_forge);
                    EXPECT_TRUE(s.verify_tls);
                    EXPECT_EQ(s.language, "en");
                    EXPECT_EQ(s.theme, "auto");
                  }}),
    [](const auto& p) { return std::string(p.param.name); });

// A record with values that saving has to change (channel, timeout, delays, theme, date, password)
// next to values that must pass through as they are. The quote, the tab and the non-ASCII letters
// exercise JSON escaping. A change here must be matched in kSampleGolden.
records::InstallerSettings sample_record() {
  records::InstallerSettings s = default_settings();
  s.minecraft_dir = "/games/mc";
  s.launcher_kind = records::LauncherKind::prism;
  s.launcher_selection_confirmed = true;
  s.launcher_data_root = "/data/prism";
  s.minecraft_memory_mib = 6144;
  s.minecraft_memory_customized = true;
  s.system_ram_bytes = 17179869184ull;
  s.remote_version_url = "https://v.example/version.txt";
  s.modpack_url = "https://v.example/pack.zip";
  s.archive_channel = " Beta ";
  s.forge_installer_name = "neo\"forge\t";
  s.java_path = "/opt/j\u00e4v\u00e4/bin/java";
  s.archive_password = "secret";
  s.remote_version_urls = {"https://a.example/v.txt"};
  s.http_proxy = "http://proxy:3128";
  s.download_timeout = -5;
  s.connect_timeout = 45;
  s.step_delay_ms = 250;
  s.io_throttle_ms = 7;
  s.theme = "  ";
  s.language = "de";
  s.last_update_check_date = " 2025-03-07 ";
  return s;
}

// The exact bytes expected for sample_record(): keys in alphabetical order, two blanks per level,
// an empty list on one line, non-ASCII letters as plain UTF-8 and no line break at the end.
// Normalising turns " Beta " into "beta", -5 into 300, the delays 250 and 7 into 0 and the blank
// theme into "auto". The password is written as empty text.
constexpr const char* kSampleGolden = R"({
  "archive_channel": "beta",
  "archive_password": "",
  "connect_timeout": 45,
  "daily_update_notifications": false,
  "download_timeout": 300,
  "forge_installer_name": "neo\"forge\t",
  "http_proxy": "http://proxy:3128",
  "https_proxy": "",
  "install_forge": true,
  "io_throttle_ms": 0,
  "java_path": "/opt/jävä/bin/java",
  "language": "de",
  "last_update_check_date": "2025-03-07",
  "last_update_notify_date": "",
  "launcher_data_root": "/data/prism",
  "launcher_kind": "prism",
  "launcher_selection_confirmed": true,
  "local_archive_path": "",
  "minecraft_dir": "/games/mc",
  "minecraft_memory_customized": true,
  "minecraft_memory_mib": 6144,
  "modpack_url": "https://v.example/pack.zip",
  "modpack_urls": [],
  "prefer_7z": false,
  "remote_version_url": "https://v.example/version.txt",
  "remote_version_urls": [
    "https://a.example/v.txt"
  ],
  "seven_zip_path": "",
  "show_forge_installer_logs": false,
  "step_delay_ms": 0,
  "system_ram_bytes": 17179869184,
  "theme": "auto",
  "verify_tls": true
})";

TEST(WriteSettings, GoldenBytesPrivateModeAndNoPassword) {
  const records::InstallerSettings record = sample_record();
  ASSERT_TRUE(write_settings_file(record).ok());
  EXPECT_EQ(read_file(current_file()), kSampleGolden);
  EXPECT_EQ(record.archive_password, "secret");  // the caller's record is untouched
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(current_file().c_str(), &info), 0);
  // The mask leaves only the permission bits: the owner may read and write, and nobody else has
  // access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  // Only settings.json is left in the folder (no temporary sibling).
  EXPECT_EQ(std::distance(fs::directory_iterator(current_file().parent_path()), fs::directory_iterator()), 1);
}

TEST(WriteSettings, RoundTripGivesTheNormalisedRecordWithoutPassword) {
  records::InstallerSettings record = sample_record();
  // The golden test covers a known RAM size. Here the value is absent, which must be written as
  // null and come back as absent.
  record.system_ram_bytes.reset();
  ASSERT_TRUE(write_settings_file(record).ok());
  EXPECT_NE(read_file(current_file()).find("\"system_ram_bytes\": null,"), std::string::npos);
  // The file holds the normalised record, so the loaded one is compared with that and not with the
  // input. The password is cleared because it is not written to the file.
  records::InstallerSettings expected = normalize_settings(record);
  expected.archive_password.clear();
  EXPECT_EQ(read_settings_file(), expected);
}

TEST(WriteSettings, BlankReleaseUrlIsStoredEmptyAndLoadsAsDefault) {
  records::InstallerSettings record = default_settings();
  record.modpack_url = " ";
  record.theme = "solarized";
  ASSERT_TRUE(write_settings_file(record).ok());
  const std::string text = read_file(current_file());
  // Saving keeps the blank URL as the single blank it was. The release default appears only on
  // loading, so the file does not pin an address that the user did not choose.
  EXPECT_NE(text.find("\"modpack_url\": \" \","), std::string::npos);
  // The theme is not checked against a list of known names, so an unfamiliar one is stored as it
  // is.
  EXPECT_NE(text.find("\"theme\": \"solarized\","), std::string::npos);
  EXPECT_TRUE(text.starts_with("{\n  \"archive_channel\": "));
  EXPECT_TRUE(text.ends_with("  \"verify_tls\": true\n}"));
  EXPECT_EQ(read_settings_file().modpack_url, kReleaseArchive);
}

TEST(WriteSettings, LegacyFileIsReadUntilTheFirstSaveAndNeverTouched) {
  write_file(legacy_file(), R"({"language": "fr", "minecraft_memory_mib": 8192})");
  records::InstallerSettings loaded = read_settings_file();
  EXPECT_EQ(loaded.language, "fr");
  loaded.language = "es";
  ASSERT_TRUE(write_settings_file(loaded).ok());
  EXPECT_EQ(read_settings_file().language, "es");
  // The memory size was set only in the older file. It survives because the loaded record was
  // saved whole, after which the older file is no longer needed.
  EXPECT_EQ(read_settings_file().minecraft_memory_mib, 8192u);
  EXPECT_EQ(read_file(legacy_file()), R"({"language": "fr", "minecraft_memory_mib": 8192})");
}

TEST(WriteSettings, FailuresCarryTheSystemErrorAndKeepTheOldFile) {
  const fs::path folder = current_file().parent_path();
  // A plain file stands where the settings folder belongs, so the folder cannot be made. It has to
  // be removed again before the second half, which needs a real folder there.
  write_file(folder, "a file where the settings folder must be");
  auto blocked = write_settings_file(default_settings());
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().find("(os error"), std::string::npos);
  fs::remove(folder);

  // This makes settings.json itself a folder with something in it, so the save fails at its target
  // and not at the parent folder. The content must still be there afterwards.
  fs::create_directories(current_file() / "inside");
  auto onto_folder = write_settings_file(default_settings());
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_NE(onto_folder.error().find("(os error"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(current_file() / "inside"));
}

// Loading takes a file past the limit for absent, so every setting would come
// back as its default at the next start: such a save is refused and the file
// saved before stays.
TEST(WriteSettings, RefusesWhatLoadingCouldNotReadBack) {
  records::InstallerSettings before = default_settings();
  before.language = "de";
  ASSERT_TRUE(write_settings_file(before).ok());
  const std::string saved = read_file(current_file());

  records::InstallerSettings listed = default_settings();
  // Each empty entry takes 8 bytes on its own line: four blanks, two quotes, a comma and a line
  // break. That makes about 9,600,000 bytes, or 9.2 MiB at 1,048,576 bytes each, the figure the
  // message has to give.
  listed.modpack_urls.assign(1'200'000, "");
  auto refused = write_settings_file(listed);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Failed to save settings " + settings_path() +
                ": they would take 9.2 MiB, more than the 4 MiB a settings file may hold, so "
                "nothing was saved.");
  EXPECT_EQ(read_file(current_file()), saved);

  // Exactly at the limit the file is saved and loads back whole; a byte more is refused.
  records::InstallerSettings edge = default_settings();
  edge.language = "es";
  // Fills the document up to the limit. The size is taken from the normalised record because that
  // is what gets saved, and each 'j' adds exactly one byte as it needs no escaping. The sum only
  // works out while the default java_path is empty.
  edge.java_path = std::string(kSettingsFileLimit - settings_file_text(normalize_settings(edge)).size(), 'j');
  ASSERT_TRUE(write_settings_file(edge).ok());
  EXPECT_EQ(fs::file_size(current_file()), kSettingsFileLimit);
  EXPECT_EQ(read_settings_file().java_path, edge.java_path);
  edge.java_path += 'j';
  EXPECT_FALSE(write_settings_file(edge).ok());
  // The refused save must leave the previous file in place. Had it been lost or damaged, the
  // language would come back as the default "en".
  EXPECT_EQ(read_settings_file().language, "es");
}

// effective_settings() turns a stored record into the values a run works with. It settles the
// channel, fills missing release URLs and resolves the game folder, but leaves the other checked
// fields alone.
TEST(EffectiveSettings, ChannelUrlsAndGameFolder) {
  ScratchDir game;
  fs::create_directories(game / ".minecraft/mods");
  records::InstallerSettings beta = default_settings();
  beta.archive_channel = "Beta";
  beta.remote_version_url = "";
  beta.modpack_url = " ";
  // Blanks around the folder are removed, and because the chosen folder holds a .minecraft folder
  // with mods in it, the result points to that nested folder.
  beta.minecraft_dir = "  " + game.path().string() + " ";
  beta.step_delay_ms = 100;
  const records::InstallerSettings b = effective_settings(beta);
  EXPECT_EQ(b.archive_channel, "beta");
  EXPECT_EQ(b.remote_version_url, "");
  EXPECT_EQ(b.modpack_url, " ");
  EXPECT_EQ(b.minecraft_dir, (game / ".minecraft").string());
  EXPECT_EQ(b.step_delay_ms, 100);  // not normalised

  records::InstallerSettings release = beta;
  release.archive_channel = " beta";  // not trimmed here: release
  release.modpack_url = "https://x/tolvarsmpfiles.zip";
  release.minecraft_dir = " /no/such/place ";
  const records::InstallerSettings r = effective_settings(release);
  EXPECT_EQ(r.archive_channel, "release");
  // The empty version URL was left alone in the beta record above. The same value is filled with
  // the default here, because the channel now counts as release.
  EXPECT_EQ(r.remote_version_url, kReleaseVersion);
  EXPECT_EQ(r.modpack_url, "https://x/tolvarsmpfiles.zip");  // legacy test not applied
  // A folder that does not exist is no error at this stage: its trimmed text is returned.
  EXPECT_EQ(r.minecraft_dir, "/no/such/place");
}

}  // namespace
}  // namespace zr::settings
