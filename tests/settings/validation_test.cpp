/*
 * Checks what the installer tells the user about a chosen game folder, archive source, Java and
 * memory size before a run, and what a scan of the machine reports. The validation tests start
 * from a record that passes, change a few fields and mostly compare the whole list of errors or
 * warnings, so an extra message or a different order fails too. Validation must leave the disk
 * alone, so several tests look afterwards for folders that should not be there. The scan tests put
 * settings, marker and progress files in place first and then read the combined result. Both
 * fixtures hide the machine's own Java, which would otherwise change the results.
 */
#include "installer/settings/validation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "installer/settings/commands.h"
#include "installer/settings/java_detect.h"
#include "installer/settings/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/settings_file.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#include "tests/support/unreadable_files.h"
#endif

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::write_file;

const std::string kSelectText(msg::kSelectMinecraftFolder);
const std::string kRequiredText(msg::kMinecraftDirRequired);

// A record that passes every check; each test changes what it looks at.
class Validation : public ::testing::Test {
 protected:
  ScratchDir game_;
  ScratchDir nothing_on_path_;
  // Must be declared after nothing_on_path_, whose path it uses: members are built in this order
  // and destroyed in reverse. With PATH naming only an empty folder, no Java program can be found
  // through it.
  ScopedEnv path_{"PATH", nothing_on_path_.path().c_str()};
  // Points the search for installed Java versions at a folder that does not exist, so the Java
  // warning depends on the test's settings and not on the machine.
  ScopedJavaSearchOverride no_vendor_{JavaSearch{nothing_on_path_ / "jvm"}};
  records::InstallerSettings settings_;

  void SetUp() override {
    // The mods folder is what makes game_ recognisable as a game folder. Without it, the tests
    // that choose the launcher kind "other" for game_ would get the request to select a folder.
    fs::create_directories(game_ / "mods");
    settings_ = default_settings();
    settings_.minecraft_dir = game_.path().string();
    settings_.launcher_kind = records::LauncherKind::official;
    settings_.launcher_selection_confirmed = true;
    // Gives the record an archive source. Together with Forge being switched off, which avoids the
    // Java warning, this leaves nothing to report.
    settings_.modpack_url = "https://m.example/pack.zip";
    settings_.install_forge = false;
  }
  // Reads settings_ at the time of the call, so a test can change a field and call it again.
  records::PathValidation run() const { return validate_settings_paths(settings_); }
};

TEST_F(Validation, PassingRecord) {
  const records::PathValidation v = run();
  EXPECT_TRUE(v.ok);
  EXPECT_TRUE(v.errors.empty());
  EXPECT_TRUE(v.warnings.empty());
}

// A folder text that names no usable folder is refused before anything is made:
// a relative one would land in the working folder, a NUL would cut the path.
TEST_F(Validation, UnusableGameFolderTextsCreateNothing) {
  ScratchDir cwd;
  const fs::path before = fs::current_path();
  // The working folder is moved to an empty scratch folder, so that a relative game folder created
  // by mistake would land there and be seen by the emptiness check below.
  fs::current_path(cwd.path());
  struct Case {
    std::string text;
    std::string_view error;
  };
  const std::string cut = (cwd / "cut").string();
  const Case cases[] = {
      {"", msg::kMinecraftDirRequired},
      {" \t", msg::kMinecraftDirRequired},
      {"relative/game", msg::kMinecraftDirNotAbsolute},
      {".minecraft", msg::kMinecraftDirNotAbsolute},
      {cut + std::string("\0/more", 6), msg::kPathHasNul},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    settings_.minecraft_dir = c.text;
    // The launcher kind "other" would normally add the request to select a game folder. Only the
    // error about the text is expected, so an unusable text ends the folder checks.
    settings_.launcher_kind = records::LauncherKind::other;
    const records::PathValidation v = run();
    EXPECT_EQ(v.errors, std::vector<std::string>{std::string(c.error)});
    // The two functions that resolve the folder must refuse the same texts, since they can be
    // called without validation.
    EXPECT_FALSE(require_minecraft_dir(c.text).ok());
    EXPECT_FALSE(resolve_minecraft_dir(c.text).mc_dir.has_value());
  }
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  // Another path setting with a NUL is refused too.
  settings_.minecraft_dir = game_.path().string();
  // The length is given because a plain C string would end at the NUL. The count is 11 characters
  // for the path, 1 for the NUL and 4 for the ending, 16 in total.
  settings_.local_archive_path = std::string("/etc/passwd\0.zip", 16);
  const auto errors = run().errors;
  EXPECT_NE(std::find(errors.begin(), errors.end(), std::string(msg::kPathHasNul)), errors.end());
  // The working folder belongs to the whole process. It is set back before the scratch folder is
  // destroyed, so that later tests do not run in a folder that is gone.
  fs::current_path(before);
}

TEST_F(Validation, BlankGameFolderOnlyNeedsTheFolder) {
  settings_.minecraft_dir = " \t";
  // An unconfirmed choice of the kind "other" would also call for selecting a folder, but with a
  // blank text only the missing folder is reported.
  settings_.launcher_kind = records::LauncherKind::other;
  settings_.launcher_selection_confirmed = false;
  const records::PathValidation v = run();
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.errors, std::vector<std::string>{kRequiredText});
}

// Validation has no side effect: a missing folder is announced, not made.
TEST_F(Validation, MissingGameFolderIsAnnouncedNotCreated) {
  const fs::path folder = game_ / "new/.minecraft";
  settings_.minecraft_dir = folder.string();
  const std::string will_be_created =
      "The Minecraft folder " + folder.string() + " does not exist yet; setup will create it when it runs.";
  // Whether a missing folder is acceptable depends on the launcher. A confirmed choice of official
  // or Modrinth passes with it. An unconfirmed choice, or the kind "other", must name a game
  // folder that exists already.
  auto v = run();  // confirmed official: the folder to be made passes
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.warnings, std::vector<std::string>{will_be_created});
  settings_.launcher_selection_confirmed = false;
  v = run();
  EXPECT_EQ(v.errors, std::vector<std::string>{kSelectText});
  EXPECT_TRUE(v.warnings.empty());
  settings_.launcher_selection_confirmed = true;
  settings_.launcher_kind = records::LauncherKind::other;
  EXPECT_EQ(run().errors, std::vector<std::string>{kSelectText});
  settings_.launcher_kind = records::LauncherKind::modrinth;
  EXPECT_TRUE(run().ok);
  // Checks the parent of the missing folder, so a partly created path would be noticed as well.
  EXPECT_FALSE(fs::exists(game_ / "new"));
}

// The Folder page validates at each pause while the player types: no prefix,
// typo or final text leaves a folder behind, wherever it points.
TEST_F(Validation, TypingAPathCreatesNothing) {
  ScratchDir root;
  const std::string base = root.path().string();
  for (const char* typed :
       {"/G", "/Gmaes", "/Gma", "/Games/Minecraf", "/Games/Minecraft", "/Games/Minecraft "}) {
    for (auto kind : {records::LauncherKind::official, records::LauncherKind::other}) {
      settings_.minecraft_dir = base + typed;
      settings_.launcher_kind = kind;
      // The result does not matter here, only what is left on disk. Both kinds are tried because
      // one accepts a missing folder and the other refuses it.
      run();
    }
  }
  EXPECT_TRUE(fs::is_empty(root.path()));
}

// Blanks around the text: the trimmed folder is the one checked (and the one
// a run would make), never a sibling with a blank in its name.
TEST_F(Validation, BlanksAroundTheFolderTextAreTrimmed) {
  ScratchDir cwd;
  const fs::path before = fs::current_path();
  // An untrimmed text that starts with a blank is a relative path, so a folder made from it would
  // appear in the working folder. The scratch folder makes that visible.
  fs::current_path(cwd.path());
  settings_.minecraft_dir = " " + (game_ / "g").string() + " ";
  auto v = run();
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.warnings.size(), 1u);
  // Searching for the folder name followed directly by one blank and "does not" shows that the
  // message uses the trimmed name. A name that kept its trailing blank would put two blanks there.
  EXPECT_NE(v.warnings.front().find((game_ / "g").string() + " does not"), std::string::npos);
  settings_.minecraft_dir = "\t" + game_.path().string() + " ";
  settings_.launcher_kind = records::LauncherKind::other;
  EXPECT_TRUE(run().ok);  // the folder holds mods
  EXPECT_FALSE(fs::exists(game_ / "g"));
  EXPECT_FALSE(fs::exists(game_ / "g "));
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  fs::current_path(before);
}

TEST_F(Validation, FolderThatCannotBeCreated) {
  write_file(game_ / "blocker", "a file where a folder must go");
  // The parent of the chosen folder is a plain file, so the folder cannot be made. The kind
  // "other" adds the request to select a folder after that error, while official reports the error
  // alone.
  settings_.minecraft_dir = (game_ / "blocker/mc").string();
  settings_.launcher_kind = records::LauncherKind::other;
  EXPECT_EQ(run().errors,
            (std::vector<std::string>{std::string(msg::kMinecraftDirCannotBeCreated), kSelectText}));
  settings_.launcher_kind = records::LauncherKind::official;
  const auto v = run();
  EXPECT_EQ(v.errors, std::vector<std::string>{std::string(msg::kMinecraftDirCannotBeCreated)});
  EXPECT_TRUE(v.warnings.empty());
}

#ifndef _WIN32
// What the run would fail on when it makes the folder or its lock file is told
// by the validation, naming the folder and the cause, instead of announcing a
// folder that setup will create: a link to nothing, a name the system refuses,
// a folder on a read-only volume.
TEST_F(Validation, GameFolderTheRunCouldNotUseIsNamedWithItsCause) {
  ScratchDir scratch;
  fs::create_symlink(scratch / "unplugged/minecraft", scratch / "link");
  // 256 bytes is one more than the 255 that Linux allows for a single file name. The error numbers
  // expected in this test, 36 here and 30 below, are the Linux ones.
  const fs::path long_name = scratch / std::string(256, 'n');
  // The same cause is expected for the link itself and for a folder below it, so the message has
  // to name the link that leads nowhere and not just the last part of the path.
  const std::string nowhere = (scratch / "link").string() + " is a link to " +
                              (scratch / "unplugged/minecraft").string() + ", which does not exist";
  struct Case {
    fs::path folder;
    std::string error;
  };
  const Case cases[] = {
      {scratch / "link",
       "The Minecraft folder " + (scratch / "link").string() + " cannot be used: " + nowhere},
      {scratch / "link/.minecraft",
       "The Minecraft folder " + (scratch / "link/.minecraft").string() + " cannot be used: " + nowhere},
      {long_name,
       "The Minecraft folder " + long_name.string() + " cannot be used: File name too long (os error 36)"},
  };
  for (const auto& c : cases) {
    settings_.minecraft_dir = c.folder.string();
    const auto v = run();
    EXPECT_EQ(v.errors, std::vector<std::string>{c.error});
    // The text after << is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(v.warnings.empty()) << v.warnings.front();
  }
  EXPECT_FALSE(fs::exists(scratch / "unplugged"));

  zr::testing::SmallVolume volume(scratch / "ro", std::uint64_t{1} << 20);
  // Skipping ends the test at this point. The link and name cases above have already run by then,
  // so only the read-only part depends on being able to mount a volume.
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The game folder has to be filled before the volume becomes read-only. options.txt makes the
  // nested folder recognisable as a game folder.
  write_file(volume.path() / "instance/.minecraft/options.txt", "x");
  ASSERT_TRUE(volume.make_read_only());
  settings_.minecraft_dir = (volume.path() / "instance").string();
  const auto v = run();
  // The folder the run would write in is the nested one it found.
  EXPECT_EQ(v.errors, std::vector<std::string>{"Setup cannot write to the Minecraft folder " +
                                               (volume.path() / "instance/.minecraft").string() +
                                               ": Read-only file system (os error 30)"});
  // A folder that does not exist yet gives the general message about creation, whereas the
  // existing one above is named together with the system's error.
  settings_.minecraft_dir = (volume.path() / "instance/new").string();
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kMinecraftDirCannotBeCreated)});
}
#endif

// A file where the game folder should be is refused for every launcher choice,
// and left as it is.
TEST_F(Validation, ExistingFileAsGameFolderIsRefused) {
  write_file(game_ / "a_file", "x");
  settings_.minecraft_dir = (game_ / "a_file").string();
  for (auto kind :
       {records::LauncherKind::official, records::LauncherKind::prism, records::LauncherKind::other}) {
    settings_.launcher_kind = kind;
    const auto v = run();
    // Here the file is the chosen folder itself, and the user is asked to select another one. A
    // file standing in place of the parent folder gives the message about creation instead.
    EXPECT_EQ(v.errors, std::vector<std::string>{kSelectText});
    EXPECT_TRUE(v.warnings.empty());
  }
  EXPECT_EQ(read_file(game_ / "a_file"), "x");
}

TEST_F(Validation, NestedMinecraftFolderPassesTheCandidateCheck) {
  ScratchDir instance;
  write_file(instance / ".minecraft/options.txt", "x");
  settings_.minecraft_dir = instance.path().string();
  // Without a confirmed launcher the folder must prove itself as a game folder. The options.txt in
  // the nested .minecraft folder is enough, though the chosen folder holds nothing else.
  settings_.launcher_selection_confirmed = false;
  EXPECT_TRUE(run().ok);
}

TEST_F(Validation, LocalArchiveAndSources) {
  // A folder with the name of an archive exists but is no file, so it is reported just like a
  // missing archive.
  fs::create_directories(game_ / "folder.zip");
  settings_.local_archive_path = (game_ / "folder.zip").string();
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kLocalArchiveMissing)});
  settings_.local_archive_path = (game_ / "missing.zip").string();
  // With a local archive named, the blank URL is not reported: the error is about the archive
  // alone. Once the file exists, the record passes without any URL.
  settings_.modpack_url = " ";
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kLocalArchiveMissing)});
  write_file(game_ / "pack.zip", "zip");
  settings_.local_archive_path = (game_ / "pack.zip").string();
  EXPECT_TRUE(run().ok);
  settings_.local_archive_path = "";
  settings_.modpack_urls = {"https://other.example/pack.zip"};  // the list is not consulted
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kArchiveSourceRequired)});
}

TEST_F(Validation, WarningsDoNotBlock) {
  settings_.seven_zip_path = (game_ / "7z.exe").string();
  // The missing 7-Zip program is reported although its use is switched off. The 7-Zip warning
  // comes before the one about Java.
  settings_.prefer_7z = false;
  settings_.install_forge = true;
  const records::PathValidation v = run();
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.warnings, (std::vector<std::string>{std::string(msg::kSevenZipMissing),
                                                  std::string(msg::kJavaNotDetected)}));
}

TEST_F(Validation, JavaWarningOnlyForForgeWithOfficialOrOther) {
  settings_.install_forge = true;
  const std::string java_warning(msg::kJavaNotDetected);
  struct Case {
    records::LauncherKind kind;
    bool forge;
    bool warned;
  };
  for (const Case& c :
       {Case{records::LauncherKind::official, true, true}, Case{records::LauncherKind::other, true, true},
        Case{records::LauncherKind::prism, true, false}, Case{records::LauncherKind::multimc, true, false},
        Case{records::LauncherKind::modrinth, true, false},
        Case{records::LauncherKind::official, false, false}}) {
    settings_.launcher_kind = c.kind;
    settings_.install_forge = c.forge;
    settings_.launcher_selection_confirmed = true;
    const auto warnings = run().warnings;
    // Counts the warning instead of just looking for it, so a repeated warning fails too.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), java_warning), c.warned ? 1 : 0);
  }
  // An ordinary text file is enough to silence the warning, so the configured path is only checked
  // for a file and is not run as Java.
  write_file(game_ / "java", "x");
  settings_.launcher_kind = records::LauncherKind::official;
  settings_.install_forge = true;
  settings_.java_path = (game_ / "java").string();
  EXPECT_TRUE(run().warnings.empty());
}

TEST_F(Validation, MemoryWithoutKnownTotal) {
  settings_.minecraft_memory_mib = 4095;
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kMemoryAllocationMinimum)});
  // Without a known RAM size only the minimum of 4096 MiB applies, so even 65536 passes. With 8
  // GiB known, the same request no longer leaves the system its share. The minimum also has a
  // message of its own here, different from the one in the table below.
  settings_.minecraft_memory_mib = 65536;
  EXPECT_TRUE(run().ok);
  settings_.system_ram_bytes = 8ull << 30;
  EXPECT_EQ(run().errors, std::vector<std::string>{std::string(msg::kRamAllocationLeaveSystem)});
}

TEST(ValidateMemory, Table) {
  constexpr std::uint64_t kGib = 1ull << 30;
  const std::string ram6(msg::kSystemRamMinimum);
  const std::string min4(msg::kRamAllocationMinimum);
  const std::string leave2(msg::kRamAllocationLeaveSystem);
  struct Case {
    std::uint64_t bytes;
    std::uint32_t mib;
    std::optional<std::string> error;
  };
  // The total is rounded to the nearest GiB and must reach 6, then the request must be at least
  // 4096 MiB, then 2 GiB must remain for the system. For 8 GiB the limit is 6 * 1024 = 6144, so
  // 6145 fails. For 2 GiB and 4095 the total is reported, as it is checked first. In the last row
  // the room is 4194303 * 1024 = 4294966272 MiB, less than the 4294967295 requested, which a
  // comparison in whole GiB would miss.
  const std::vector<Case> cases = {
      {static_cast<std::uint64_t>(5.49 * kGib), 4096, ram6},
      {kGib * 11 / 2, 4096, std::nullopt},  // 5.5 GiB rounds up to 6
      {kGib * 11 / 2 - 1, 4096, ram6},
      {8 * kGib, 6144, std::nullopt},
      {8 * kGib, 6145, leave2},
      {8 * kGib, 4095, min4},
      {2 * kGib, 4095, ram6},
      {0, 0, ram6},
      {UINT64_MAX, 4096, std::nullopt},  // no overflow when rounding huge totals
      {UINT64_MAX, UINT32_MAX, std::nullopt},
      {(UINT64_C(4294967295) << 30) + kGib / 2, 8192, std::nullopt},  // the GiB count saturates, never wraps
      {UINT64_C(4194305) * kGib, UINT32_MAX, leave2},  // room of 4194303 GiB is just below 2^32 MiB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_memory(c.bytes, c.mib), c.error) << c.bytes << " bytes, " << c.mib << " MiB";
  }
}

TEST(RequireMinecraftDir, TextsAndFolders) {
  ScratchDir dir;
  fs::create_directories(dir / ".minecraft/config");
  auto found = require_minecraft_dir("  " + dir.path().string() + "\n");
  ASSERT_TRUE(found.ok());
  // The nested folder is returned because it holds the config folder that marks it as a game
  // folder. The surrounding blanks and the line break are trimmed first.
  EXPECT_EQ(*found, dir / ".minecraft");
  EXPECT_EQ(require_minecraft_dir("\t ").error(), kRequiredText);
  EXPECT_EQ(require_minecraft_dir((dir / "nothing").string()).error(), kSelectText);
  EXPECT_EQ(normalize_minecraft_dir_text("  " + dir.path().string()), (dir / ".minecraft").string());
  // Unlike require_minecraft_dir(), this function reports no error: a folder that does not exist
  // keeps its trimmed text, and a blank text becomes empty.
  EXPECT_EQ(normalize_minecraft_dir_text("  /no/such/dir  "), "/no/such/dir");
  EXPECT_EQ(normalize_minecraft_dir_text(" "), "");
}

TEST(ResolveMinecraftDir, TrimmedTextAndMessage) {
  ScratchDir dir;
  write_file(dir / "servers.dat", "x");
  const records::McDirResolution found = resolve_mc_dir("  " + dir.path().string() + "  ");
  // The result keeps the user's trimmed choice apart from the game folder found. They are equal
  // here because servers.dat lies directly in the chosen folder. On failure the choice is still
  // reported, with a message in place of the folder.
  EXPECT_EQ(found.user_selected_dir, dir.path().string());
  EXPECT_EQ(found.mc_dir, dir.path().string());
  EXPECT_FALSE(found.message);
  const records::McDirResolution missing = resolve_minecraft_dir(" /no/such ");
  EXPECT_EQ(missing.user_selected_dir, "/no/such");
  EXPECT_FALSE(missing.mc_dir);
  EXPECT_EQ(missing.message, kSelectText);
}

// Hides the machine's Java in the same way as the validation fixture, with the same need for
// nothing_on_path_ to be declared before the two members that use it.
class Scan : public ::testing::Test {
 protected:
  ScratchDir game_;
  ScratchDir nothing_on_path_;
  ScopedEnv path_{"PATH", nothing_on_path_.path().c_str()};
  ScopedJavaSearchOverride no_vendor_{JavaSearch{nothing_on_path_ / "jvm"}};
};

TEST_F(Scan, WithoutSettingsFile) {
  const records::EnvironmentScan scan = scan_environment();
  EXPECT_FALSE(scan.has_settings_file);
  EXPECT_EQ(scan.config_path, settings_path());
  EXPECT_EQ(scan.default_minecraft_dir, default_minecraft_dir());
  EXPECT_EQ(scan.settings, default_settings());
  EXPECT_EQ(scan.local_version, "none");
  EXPECT_FALSE(scan.has_progress_file);
  // A scan on a fresh machine must not create the settings folder.
  EXPECT_FALSE(fs::exists(fs::path(settings_path()).parent_path()));
}

TEST_F(Scan, FromTheOlderProductsFile) {
  write_file(legacy_settings_path(), R"({"language": "fr"})");
  const records::EnvironmentScan scan = scan_environment();
  // The flag speaks only of the current product's file. It stays false even though the settings
  // were taken from the older one.
  EXPECT_FALSE(scan.has_settings_file);
  EXPECT_EQ(scan.settings.language, "fr");
}

TEST_F(Scan, ReadsTheGameFolderOfTheStoredSettings) {
  write_file(game_ / ".minecraft/mods/a.jar", "jar");
  write_file(game_ / ".minecraft/veldrastanversion.qzv", "VERSION=2.1\n");
  // The progress file starts under its older name. After the scan it must exist under the new name
  // only, so scanning, unlike validating, does change the game folder.
  write_file(game_ / ".minecraft/zorurerir_progress.json", "{}");
  write_file(game_ / "java", "x");
  records::InstallerSettings stored = default_settings();
  // The blanks are stored on purpose: the scan has to trim the text and find the nested folder in
  // order to read the version, yet report the stored text unchanged.
  stored.minecraft_dir = " " + game_.path().string() + " ";
  stored.java_path = (game_ / "java").string();
  ASSERT_TRUE(save_settings(stored).ok());
  const records::EnvironmentScan scan = scan_environment();
  EXPECT_TRUE(scan.has_settings_file);
  EXPECT_EQ(scan.settings.minecraft_dir, stored.minecraft_dir);  // the stored text, not the folder found
  EXPECT_EQ(scan.settings, load_settings());
  EXPECT_EQ(scan.local_version, "2.1");
  EXPECT_EQ(scan.java_detected, (game_ / "java").string());
  EXPECT_TRUE(scan.has_progress_file);
  EXPECT_TRUE(fs::exists(game_ / ".minecraft/ziduravadurer_progress.json"));
  EXPECT_FALSE(fs::exists(game_ / ".minecraft/zorurerir_progress.json"));
}

#ifndef _WIN32
// A settings file and a version marker that are named pipes nobody writes to:
// the scan answers at once, as for files it cannot read.
TEST_F(Scan, PipesInPlaceOfTheSettingsAndTheMarkerReadAsUnreadable) {
  const fs::path settings_file = settings_path();
  // The marker goes into the default game folder, because the unreadable settings file makes the
  // scan fall back to the default settings and look there.
  const fs::path marker = fs::path(default_minecraft_dir()) / "veldrastanversion.qzv";
  testing::make_fifo(settings_file);
  testing::make_fifo(marker);
  records::EnvironmentScan scan;
  // Opening a pipe for reading normally waits for a writer, so a scan that simply opened these
  // files would hang. The time limit turns that into a failed check.
  EXPECT_TRUE(testing::finishes_within(std::chrono::seconds(60), {settings_file, marker},
                                       [&] { scan = scan_environment(); }));
  EXPECT_EQ(scan.settings, default_settings());
  EXPECT_EQ(scan.local_version, "none");
}
#endif

TEST_F(Scan, SettingsFolderInPlaceOfTheFileIsNoSettingsFile) {
  // Creates a folder named settings.json, so the mere existence of the name must not count as
  // having a settings file.
  fs::create_directories(settings_path());
  EXPECT_FALSE(scan_environment().has_settings_file);
}

}  // namespace
}  // namespace zr::settings
