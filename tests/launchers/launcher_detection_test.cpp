// Launcher detection against fixture folders: the Windows variables pointed at
// them, the Linux data and flatpak folders under the test's own HOME, a private
// PATH with stand-in programs, and the list cache.
#include "installer/launchers/launcher_detection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/text.h"
#include "tests/sqlite/sqlite_shell.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/unreadable_files.h"
#endif

namespace zr::launchers {

// Readable failures: the fields, not the bytes.
// NOLINTNEXTLINE(readability-identifier-naming): gtest finds the printer by this name
void PrintTo(const DetectedLauncher& l, std::ostream* os) {
  *os << "{" << l.id << ", " << l.name << ", ";
  // The target holds one of two kinds. Whatever is not an executable is taken as a packaged app,
  // and std::get would throw for a third kind, so a new alternative needs a branch here.
  if (const auto* program = std::get_if<ExecutableTarget>(&l.target))
    *os << base::path_text(program->program);
  else
    *os << std::get<PackagedAppTarget>(l.target).app_id;
  *os << ", " << l.data_root << ", " << l.minecraft_dir << "}";
}

namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;
#ifndef _WIN32
using testing::write_script;
#endif

const char* const kAppId = "Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";

// The path with the system's separators (Windows gives its folders with '\\').
fs::path native(fs::path path) { return path.make_preferred(); }

// Every place detection looks at points into this test's own folders.
class Detection : public ::testing::Test {
 protected:
  // The order of the members counts. dir_ comes first because the paths and variables below are
  // built from it, and as members are destroyed in reverse, the variables are released before the
  // folder goes.
  ScratchDir dir_;
  fs::path bin_ = dir_ / "bin";
  // Replaces the whole search path, so a launcher installed on the machine that runs the tests is
  // not found through it.
  ScopedEnv path_{"PATH", bin_.c_str()};
  ScopedEnv flatpak_system_{"FLATPAK_SYSTEM_DIR", (dir_ / "flatpak-system").c_str()};
  ScopedEnv flatpak_user_{"FLATPAK_USER_DIR", nullptr};
  ScopedEnv program_files_{"ProgramFiles", (dir_ / "Program Files").c_str()};
  ScopedEnv program_files_x86_{"ProgramFiles(x86)", nullptr};
  ScopedEnv theseus_{"THESEUS_CONFIG_DIR", nullptr};
  // Detection joins its results onto these values and the tests compare many of them as text, so
  // the separators must already be the system's own.
  fs::path appdata_ = native(dir_ / "appdata/roaming");
  fs::path local_ = native(dir_ / "appdata/local");
  fs::path home_ = dir_ / "home";
  fs::path xdg_data_ = native(home_ / ".local/share");
  ScopedEnv appdata_env_{"APPDATA", appdata_.c_str()};
  ScopedEnv local_env_{"LOCALAPPDATA", local_.c_str()};
  ScopedEnv home_env_{"HOME", home_.c_str()};
  ScopedEnv xdg_data_env_{"XDG_DATA_HOME", xdg_data_.c_str()};

  // Creates just the PATH folder. The other folders stay absent until a test makes them, since a
  // missing folder is part of what detection has to handle.
  void SetUp() override { fs::create_directories(bin_); }
#ifdef _WIN32
  // Detection looks for the file only; on Windows its extension makes it a program.
  void program(const fs::path& file) { write_file(file, ""); }
#else
  void program(const fs::path& file) { write_script(file, "exit 0\n"); }
#endif
};

// An empty list must count as an answer. If the cache took it for "nothing stored yet", each
// request would detect again and the counter would reach 2.
TEST_F(Detection, NothingInstalledGivesAnEmptyListThatStaysCached) {
  EXPECT_TRUE(detect_launchers().empty());
  LauncherCache cache;
  int detections = 0;
  auto counted = [&] {
    ++detections;
    return detect_launchers();
  };
  EXPECT_TRUE(cache.list(false, counted).empty());
  EXPECT_TRUE(cache.list(false, counted).empty());
  EXPECT_EQ(detections, 1);
}

TEST_F(Detection, WindowsPlacesFindAllFourInOrder) {
  // Each launcher gets a different kind of place: the local Programs folder, Program Files, and
  // WindowsApps for the official one. The places come from environment variables, so the test also
  // runs on Linux.
  program(local_ / "Programs/PrismLauncher/PrismLauncher.exe");
  program(dir_ / "Program Files/MultiMC/MultiMC.exe");
  write_file(dir_ / "Program Files/MultiMC/multimc.cfg", "InstanceDir=instances\n");
  program(local_ / "Programs/Modrinth App/Modrinth App.exe");
  write_file(dir_ / "theseus/app.db", "");
  // Replaces the fixture's setting for the rest of this test. The folder counts as the app's data
  // because it holds app.db.
  ScopedEnv config("THESEUS_CONFIG_DIR", (dir_ / "theseus").c_str());
  write_file(local_ / "Microsoft/WindowsApps/MinecraftLauncher.exe", "");
  // Found in WindowsApps: the Start-menu query must not run.
  testing::write_recording_script(bin_ / "powershell", dir_ / "powershell.calls", kAppId);

  const auto list = detect_launchers();
  ASSERT_EQ(list.size(), 4u);
  const fs::path prism_root = appdata_ / "PrismLauncher";  // not run yet: the roaming folder
#ifdef _WIN32
  // One file whatever the case of its name: the first spelling asked for finds it.
  const fs::path prism_exe = local_ / "Programs/PrismLauncher/prismlauncher.exe";
#else
  const fs::path prism_exe = local_ / "Programs/PrismLauncher/PrismLauncher.exe";
#endif
  // Compares whole records: target, id, name, data folder, game folder. The instance does not
  // exist yet, so the last part of the game folder is the launcher's own default, "minecraft" for
  // Prism and ".minecraft" for MultiMC below.
  EXPECT_EQ(list[0],
            (DetectedLauncher{ExecutableTarget{prism_exe}, "prism", "Prism Launcher", prism_root.string(),
                              native(prism_root / "instances/ZiduravaduRER/minecraft").string()}));
  const fs::path multimc_root = native(dir_ / "Program Files/MultiMC");  // portable: its own folder
  // InstanceDir=instances in multimc.cfg is a relative path and is resolved against the data
  // folder, here the program's own.
  EXPECT_EQ(list[1],
            (DetectedLauncher{ExecutableTarget{multimc_root / "MultiMC.exe"}, "multimc", "MultiMC",
                              multimc_root.string(),
                              native(multimc_root / "instances/ZiduravaduRER/.minecraft").string()}));
  EXPECT_EQ(list[2], (DetectedLauncher{ExecutableTarget{local_ / "Programs/Modrinth App/Modrinth App.exe"},
                                       "modrinth", "Modrinth App", (dir_ / "theseus").string(),
                                       native(dir_ / "theseus/profiles/ZiduravaduRER").string()}));
  // The program in WindowsApps proves that the launcher is there but is not what gets started; the
  // target is the one official_launcher_target() gives.
  EXPECT_EQ(list[3],
            (DetectedLauncher{official_launcher_target(), "official", "Official Minecraft Launcher",
                              (appdata_ / ".minecraft").string(), (appdata_ / ".minecraft").string()}));
  EXPECT_FALSE(fs::exists(dir_ / "powershell.calls"));
}

#ifndef _WIN32
// The Linux data folders, flatpak exports and program names without extension.
TEST_F(Detection, LinuxPlacesFindAllFour) {
  // Takes away the two Windows folders that the fixture provides, so the results below can only
  // come from the Linux places.
  ScopedEnv no_appdata("APPDATA", nullptr);
  ScopedEnv no_local("LOCALAPPDATA", nullptr);
  program(bin_ / "prismlauncher");
  write_file(xdg_data_ / "PrismLauncher/prismlauncher.cfg", "InstanceDir=inst\n");
  // This is the per-user export folder below the data folder. FLATPAK_USER_DIR has no value in the
  // fixture, so the default place is searched.
  const fs::path multimc = xdg_data_ / "flatpak/exports/bin/org.multimc.MultiMC";
  program(multimc);
  // A flatpak program keeps its data below ~/.var/app under its own id, so the data folder follows
  // from which program was found and not from the general data folder.
  const fs::path multimc_root = home_ / ".var/app/org.multimc.MultiMC/data/MultiMC";
  write_file(multimc_root / "multimc.cfg", "");
  fs::create_directories(multimc_root / "instances/ZiduravaduRER/minecraft");  // only the other sub-folder
  program(bin_ / "ModrinthApp");
  write_file(xdg_data_ / "ModrinthApp/app.db", "");
  program(bin_ / "minecraft-launcher");

  // app.db and multimc.cfg are empty files here. Their presence selects the data folder, and the
  // game folder then falls back to its default location.
  const auto list = detect_launchers();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].target, LaunchTarget(ExecutableTarget{bin_ / "prismlauncher"}));
  EXPECT_EQ(list[0].data_root, (xdg_data_ / "PrismLauncher").string());
  EXPECT_EQ(list[0].minecraft_dir, (xdg_data_ / "PrismLauncher/inst/ZiduravaduRER/minecraft").string());
  EXPECT_EQ(list[1].target, LaunchTarget(ExecutableTarget{multimc}));
  EXPECT_EQ(list[1].data_root, multimc_root.string());
  EXPECT_EQ(list[1].minecraft_dir, (multimc_root / "instances/ZiduravaduRER/minecraft").string());
  EXPECT_EQ(list[2].data_root, (xdg_data_ / "ModrinthApp").string());
  EXPECT_EQ(list[3].id, "official");
  EXPECT_EQ(list[3].target, LaunchTarget(ExecutableTarget{bin_ / "minecraft-launcher"}))
      << "on Linux the program found is what starts the launcher";
  EXPECT_EQ(list[3].minecraft_dir, (home_ / ".minecraft").string());
}
#endif

TEST_F(Detection, FirstProgramCandidateWinsAndAFolderNeverCounts) {
  // Puts three things in the way of the search in the order it looks: a folder with the right
  // name, a real program, and another program on PATH. The folder is passed over, the second one
  // wins, and the third adds no second entry.
  fs::create_directories(local_ / "Programs/PrismLauncher/prismlauncher.exe");  // a folder of that name
  program(dir_ / "Program Files/PrismLauncher/PrismLauncher.exe");
  program(bin_ / "prismlauncher");
  const auto list = detect_launchers();
  ASSERT_EQ(list.size(), 1u);
#ifdef _WIN32
  // Names that differ only in case are one file: the first spelling asked for finds it.
  EXPECT_EQ(list[0].target,
            LaunchTarget(ExecutableTarget{dir_ / "Program Files/PrismLauncher/prismlauncher.exe"}));
#else
  EXPECT_EQ(list[0].target,
            LaunchTarget(ExecutableTarget{dir_ / "Program Files/PrismLauncher/PrismLauncher.exe"}));
#endif
}

TEST_F(Detection, DataRootOfAnInstanceLauncher) {
  struct Case {
    const char* config_at;  // below a fresh folder that holds the program folder "prism"
    const char* expected;   // below that folder; empty: the roaming folder's PrismLauncher
  };
  // The config file marks the data folder. Beside the program or in its UserData folder it makes
  // the launcher portable; anywhere else it is not seen, and the roaming folder is the answer
  // although it holds no config.
  const Case cases[] = {
      {"prism/prismlauncher.cfg", "prism"},
      {"prism/UserData/prismlauncher.cfg", "prism/UserData"},
      {"elsewhere/prismlauncher.cfg", ""},
  };
  for (const auto& c : cases) {
    ScratchDir round;
    write_file(round / c.config_at, "");
    const fs::path expected = *c.expected ? round / c.expected : appdata_ / "PrismLauncher";
    // The program path is used only for the folder it names; no program is created there.
    EXPECT_EQ(
        instance_launcher_data_root(round / "prism/prismlauncher", "PrismLauncher", "prismlauncher.cfg"),
        expected)
        << c.config_at;
  }
  // The Linux data folder counts after the roaming one.
  write_file(xdg_data_ / "PrismLauncher/prismlauncher.cfg", "");
  // No config lies in the roaming folder yet, so the Linux one with a config is preferred to the
  // bare fallback. Once the roaming folder has its own config, in the next step, it comes first.
  EXPECT_EQ(instance_launcher_data_root(dir_ / "prism/prismlauncher", "PrismLauncher", "prismlauncher.cfg"),
            xdg_data_ / "PrismLauncher");
  write_file(appdata_ / "PrismLauncher/prismlauncher.cfg", "");
  EXPECT_EQ(instance_launcher_data_root(dir_ / "prism/prismlauncher", "PrismLauncher", "prismlauncher.cfg"),
            appdata_ / "PrismLauncher");
}

TEST(PrismInstanceDir, InstanceDirLines) {
  const fs::path root = "/data/Prism";
  struct Case {
    std::optional<std::string> config;
    fs::path expected;
  };
  // An empty InstanceDir is skipped and the next line is used, otherwise the first one wins.
  // Blanks around key and value are dropped, and the key compares by case. The line is cut at its
  // first equals sign, so "InstanceDir = a=b" gives the folder "a=b". A relative value is put
  // below the root, while an absolute one replaces it.
  const Case cases[] = {
      {std::nullopt, root / "instances/ZiduravaduRER"},
      {"", root / "instances/ZiduravaduRER"},
      {"InstanceDir=\nInstanceDir  =  /games/Instances  \n", "/games/Instances/ZiduravaduRER"},
      {"InstanceDir=inst", root / "inst/ZiduravaduRER"},
      {"instancedir=other\n", root / "instances/ZiduravaduRER"},
      {"[General]\r\nInstanceDir=crlf\r\nInstanceDir=second\r\n", root / "crlf/ZiduravaduRER"},
      {"no equals sign\nInstanceDir = a=b\n", root / "a=b/ZiduravaduRER"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prism_instance_dir(root, c.config), c.expected) << c.config.value_or("(absent)");
  }
}

TEST(ConfigLines, SplitsAtLineFeedsAndDropsTheCarriageReturnBeforeThem) {
  EXPECT_TRUE(config_lines("").empty());
  // The empty line between b and c is kept as an entry. The CR after c stays, because no line feed
  // follows it.
  EXPECT_EQ(config_lines("a\r\nb\n\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
}

TEST_F(Detection, InstanceGameFolderIsTheOneTheLauncherRuns) {
  struct Case {
    const char* config;
    std::vector<const char*> existing;
    const char* expected;
  };
  // Each launcher has a preferred name, "minecraft" for Prism and ".minecraft" for MultiMC. The
  // other name is taken only when it exists and the preferred one does not, so with both present
  // the two launchers choose differently.
  const Case cases[] = {
      {"prismlauncher.cfg", {}, "minecraft"},
      {"prismlauncher.cfg", {".minecraft"}, ".minecraft"},
      {"prismlauncher.cfg", {"minecraft", ".minecraft"}, "minecraft"},
      {"multimc.cfg", {}, ".minecraft"},
      {"multimc.cfg", {"minecraft"}, "minecraft"},
      {"multimc.cfg", {"minecraft", ".minecraft"}, ".minecraft"},
  };
  for (const auto& c : cases) {
    ScratchDir root;
    write_file(root / c.config, "InstanceDir=inst\n");
    // The sub-folders go below "inst", as the config says, so the expected path also shows that
    // the config was read.
    for (const char* sub : c.existing) fs::create_directories(root / "inst/ZiduravaduRER" / sub);
    EXPECT_EQ(instance_game_folder(root.path(), c.config), root / "inst/ZiduravaduRER" / c.expected)
        << c.config;
  }
  // A config that is not UTF-8 counts as absent.
  ScratchDir root;
  // Had these bytes been accepted, they would have named the folder; the default "instances" shows
  // that the whole config was set aside.
  write_file(root / "prismlauncher.cfg", "InstanceDir=\xff\xfe\n");
  EXPECT_EQ(instance_game_folder(root.path(), "prismlauncher.cfg"),
            root / "instances/ZiduravaduRER/minecraft");
}

#ifndef _WIN32
// A launcher config that is a pipe nobody writes to, a link to an endless
// device or a file far past any config reads as absent, and at once: the
// launcher list must never wait on it.
TEST_F(Detection, AConfigThatIsNoFileToReadCountsAsAbsent) {
  program(local_ / "Programs/PrismLauncher/prismlauncher.exe");
  const fs::path config = appdata_ / "PrismLauncher/prismlauncher.cfg";
  // The text starts with a valid InstanceDir=inst and is then padded with 16 MiB of filler.
  // Reading even its beginning would give a path with "inst", so the expected "instances" shows
  // that the content was not used.
  testing::read_each_unreadable(config, "InstanceDir=inst\n" + std::string(16 << 20, '#'), [&] {
    const auto list = detect_launchers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].minecraft_dir, (appdata_ / "PrismLauncher/instances/ZiduravaduRER/minecraft").string());
  });
}
#endif

TEST_F(Detection, ModrinthDataRoot) {
  EXPECT_EQ(modrinth_data_root(), appdata_ / "ModrinthApp");  // nothing anywhere
  ScopedEnv config("THESEUS_CONFIG_DIR", (dir_ / "theseus").c_str());
  // From here each step adds a candidate that outranks the one before: the older folder name, then
  // ModrinthApp, then the folder the variable names. An app.db has to be in a folder for it to
  // count, so the existing but empty theseus folder loses at first.
  fs::create_directories(dir_ / "theseus");  // without app.db: the roaming candidates decide
  write_file(appdata_ / "com.modrinth.theseus/app.db", "");
  EXPECT_EQ(modrinth_data_root(), appdata_ / "com.modrinth.theseus");
  write_file(appdata_ / "ModrinthApp/app.db", "");
  EXPECT_EQ(modrinth_data_root(), appdata_ / "ModrinthApp");
  write_file(dir_ / "theseus/app.db", "");
  EXPECT_EQ(modrinth_data_root(), dir_ / "theseus");
}

TEST_F(Detection, StartMenuQueryOfTheOfficialLauncher) {
  struct Case {
    std::string output;
    int exit_code;
    bool detected;
  };
  // One whole line of the output, without blanks at its ends, must equal the app id: a line before
  // it does no harm, but one more letter at its end does. A failing exit code voids even the right
  // output.
  const Case cases[] = {
      {std::string("   ") + kAppId + "\r\n", 0, true},
      {std::string("   ") + kAppId + "\r\n", 1, false},
      {std::string("Other\r\n") + kAppId, 0, true},
      {std::string(kAppId) + "X\n", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) {
    const fs::path record = dir_ / "calls";
    // Without this the record would still hold the calls of earlier rows, and the count of one
    // below would fail.
    fs::remove(record);
    testing::write_recording_script(bin_ / "powershell", record, c.output, c.exit_code);
    const auto list = detect_launchers();
    // The official launcher comes last in the list, so looking at the last entry is enough.
    EXPECT_EQ(!list.empty() && list.back().id == "official", c.detected)
        << c.output << " exit " << c.exit_code;
    const auto calls = testing::recorded_calls(record);
    ASSERT_EQ(calls.size(), 1u);
    // The script is compared in full, along with the switches that keep PowerShell from loading a
    // profile or asking questions. The id stands in single quotes, so PowerShell takes it
    // literally.
    EXPECT_EQ(
        calls[0],
        (std::vector<std::string>{
            "-NoProfile", "-NonInteractive", "-Command",
            std::string("$entry = Get-StartApps | Where-Object {$_.AppID -eq '") + kAppId +
                "'} | Select-Object -First 1 -ExpandProperty AppID; if ($entry) { Write-Output $entry }"}));
  }
  // The app id on standard error only does not count.
#ifdef _WIN32
  testing::write_stand_in(bin_ / "powershell", testing::StandIn{{}, {}, {}, std::string(kAppId) + "\r\n"});
#else
  // The exit code here is 0 and the text is right, so only the stream it arrives on can make the
  // query fail.
  write_script(bin_ / "powershell", std::string("echo '") + kAppId + "' >&2\n");
#endif
  EXPECT_TRUE(detect_launchers().empty());
}

TEST(PushDetectedLauncher, KeepsTheFirstRecordOfAnId) {
  std::vector<DetectedLauncher> list;
  // A later record with the same id is dropped whole and does not fill in or replace fields. Ids
  // compare by case, so "Prism" counts as another launcher and is added.
  push_detected_launcher(list, "prism", "Prism Launcher", ExecutableTarget{"/a"}, "/root-a", "/game-a");
  push_detected_launcher(list, "prism", "Other", ExecutableTarget{"/b"}, "/root-b", "/game-b");
  push_detected_launcher(list, "Prism", "Case differs", ExecutableTarget{"/c"}, "/root-c", "/game-c");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Prism Launcher");
  EXPECT_EQ(list[0].data_root, "/root-a");
  EXPECT_EQ(list[1].id, "Prism");
}

TEST_F(Detection, FindOnPathTriesTheFirstNameFirst) {
#ifdef _WIN32
  // Windows finds programs by their extension.
  const std::string one = "one.exe", two = "two.exe";
#else
  const std::string one = "one", two = "two";
#endif
  EXPECT_FALSE(find_on_path(one, two));
  program(bin_ / two);
  EXPECT_EQ(find_on_path(one, two), bin_ / two);
  // Both programs now exist in the same folder, so the order of the arguments alone decides.
  program(bin_ / one);
  EXPECT_EQ(find_on_path(one, two), bin_ / one);
}

DetectedLauncher named(std::string id) {
  // Only the id varies between these records, so a comparison in the cache tests shows which
  // detection a list came from.
  return DetectedLauncher{ExecutableTarget{"/bin/" + id}, id, id, "/data", "/game"};
}

TEST(LauncherCache, AnswersCopiesAndRefreshReplaces) {
  LauncherCache cache;
  int detections = 0;
  std::vector<DetectedLauncher> next{named("prism")};
  // Captures next by reference: changing it later alters what a new detection would find, and an
  // answer with the old value must have come from the cache.
  auto detect = [&] {
    ++detections;
    return next;
  };
  auto first = cache.list(false, detect);
  first.clear();  // the caller's copy only
  EXPECT_EQ(cache.list(false, detect), std::vector<DetectedLauncher>{named("prism")});
  EXPECT_EQ(detections, 1);
  next = {named("multimc")};
  // true asks for a refresh: the list is detected again and replaces the stored one, which the
  // plain request after it then returns.
  EXPECT_EQ(cache.list(true, detect), std::vector<DetectedLauncher>{named("multimc")});
  EXPECT_EQ(cache.list(false, detect), std::vector<DetectedLauncher>{named("multimc")});
  EXPECT_EQ(detections, 2);
  next.clear();
  EXPECT_TRUE(cache.list(true, detect).empty());
  EXPECT_TRUE(cache.list(false, detect).empty());  // an empty list is a list
  // Six requests led to three detections: the first one and the two refreshes.
  EXPECT_EQ(detections, 3);
}

// Two callers without a list detect side by side (the lock is not held while
// detecting) and the one that finishes last stores its list.
TEST(LauncherCache, ParallelDetectionsAndTheLastWriterWins) {
  LauncherCache cache;
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool release_slow = false;
  bool both_inside = false;
  auto wait_for = [&](std::unique_lock<std::mutex>& lock, auto condition) {
    // Waiting gives up the mutex, so the other detection can enter and count itself. The limit of
    // ten seconds turns a deadlock into a failed check.
    return changed.wait_for(lock, std::chrono::seconds(10), condition);
  };
  auto slow = [&] {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    // Becomes true only if the second detection starts while this one is still running. If the
    // cache held its lock while detecting, fast could not enter, the wait would run out and the
    // check at the end would fail.
    both_inside = wait_for(lock, [&] { return inside == 2; });
    wait_for(lock, [&] { return release_slow; });
    return std::vector<DetectedLauncher>{named("slow")};
  };
  auto fast = [&] {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    wait_for(lock, [&] { return inside == 2; });
    return std::vector<DetectedLauncher>{named("fast")};
  };
  std::vector<DetectedLauncher> slow_answer;
  std::thread slow_caller([&] { slow_answer = cache.list(false, slow); });
  {
    std::unique_lock lock(mutex);
    // Makes sure that slow is already detecting before fast is asked for; otherwise fast could
    // store its list first, and the slow caller would get it from the cache.
    wait_for(lock, [&] { return inside == 1; });
  }
  // fast returns and its list is stored while slow is still held back.
  EXPECT_EQ(cache.list(false, fast), std::vector<DetectedLauncher>{named("fast")});
  {
    std::lock_guard lock(mutex);
    release_slow = true;
  }
  changed.notify_all();
  // Must come before slow_answer is read, as the other thread writes it. After the join the slow
  // list has also been stored.
  slow_caller.join();
  EXPECT_TRUE(both_inside);
  EXPECT_EQ(slow_answer, std::vector<DetectedLauncher>{named("slow")});
  // The cache now holds the list that was finished last, although its detection began first. A
  // fresh detection would answer "fast" here.
  EXPECT_EQ(cache.list(false, fast), std::vector<DetectedLauncher>{named("slow")});
}

TEST_F(Detection, ModrinthGameFolderFollowsTheAppsCustomDir) {
  program(local_ / "Programs/Modrinth App/Modrinth App.exe");
  const fs::path root = dir_ / "theseus";
  const fs::path custom = native(dir_ / "Games/Modrinth");
  fs::create_directories(root);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(testing::sqlite_name(root / "app.db").c_str(), &db), SQLITE_OK);
  // Builds the one table and column that this case needs, with a single settings row whose id is
  // 0.
  const std::string script =
      "CREATE TABLE settings (id INTEGER PRIMARY KEY, custom_dir TEXT);"
      "INSERT INTO settings VALUES (0, '" +
      custom.string() + "');";
  ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Closes the database before detection opens the file, so no handle of the test is left on it.
  sqlite3_close(db);
  ScopedEnv config("THESEUS_CONFIG_DIR", root.c_str());

  const auto list = detect_launchers();
  ASSERT_EQ(list.size(), 1u);
  // The custom folder moves only the game folder, to profiles/ZiduravaduRER below it. The data
  // folder stays where app.db lies.
  EXPECT_EQ(list[0].data_root, root.string());
  EXPECT_EQ(list[0].minecraft_dir, native(custom / "profiles/ZiduravaduRER").string());
}

}  // namespace
}  // namespace zr::launchers
