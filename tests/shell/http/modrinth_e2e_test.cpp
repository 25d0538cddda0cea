// The Modrinth App through the real loopback shell: the app is running with its
// database in WAL mode and the player's own launch settings for the instance
// (binary JSON); the window lists the app, the player picks it and installs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/shell/http/shell_client.h"
#include "tests/sqlite/sqlite_check.h"
#include "tests/support/test_support.h"

namespace {

// Not on Windows: the test makes and reads the app's binary JSON through
// node's SQLite (tests/launchers/sqlite-check), which does not run under wine.
#ifndef _WIN32
namespace fs = std::filesystem;
using nlohmann::json;
using zr::testing::EventListener;
using zr::testing::read_file;
using zr::testing::ScopedEnv;
using zr::testing::ScratchDir;
using zr::testing::Shell;
using zr::testing::sql;
using zr::testing::write_file;

// A password-protected modpack archive whose installer jar names its versions.
fs::path make_versioned_archive(const ScratchDir& dir) {
  // Builds a zip within a zip: the installer jar is packed without a password, then the whole pack
  // with one. The versions in the profile, 21.1.77 and 1.21.1, are the ones the test expects in
  // the app's database afterwards.
  const fs::path pack = dir / "pack";
  write_file(pack / "mods/example.jar", "mod");
  write_file(dir / "jar/install_profile.json",
             R"({"profile":"NeoForge","version":"neoforge-21.1.77","minecraft":"1.21.1",)"
             R"("path":"net.neoforged:neoforge:21.1.77"})");
  std::string out;
  // $1 is the jar's source folder, $2 the installer jar, $3 the pack and $4 the final archive. The
  // jar has to be written first because it lies inside the pack folder that the second zip
  // collects.
  const std::string zip_both =
      "cd \"$1\" && zip -q \"$2\" install_profile.json && cd \"$3\" && zip -q -r -P secret \"$4\" .";
  EXPECT_EQ(zr::testing::run_program({"sh", "-c", zip_both, "sh", (dir / "jar").string(),
                                      (pack / "neoforge-21.1.77-installer.jar").string(), pack.string(),
                                      (dir / "pack.zip").string()},
                                     &out),
            0)
      << out;
  return dir / "pack.zip";
}

// WAL mode is stored in the database file, so later connections use it too. The launch overrides
// hang on instances with ON DELETE CASCADE: with foreign keys enforced, deleting and inserting the
// instance again would lose them. The overrides column is a BLOB, but SQLite would also accept
// text there, which is why the test checks typeof later.
const char* const kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 0), custom_dir TEXT);"
    "INSERT INTO settings VALUES (0, NULL);"
    "CREATE TABLE instances (id TEXT PRIMARY KEY NOT NULL, path TEXT NOT NULL UNIQUE, applied_content_set_id "
    "TEXT,"
    " install_stage TEXT NOT NULL, launcher_feature_version TEXT NOT NULL, update_channel TEXT NOT NULL,"
    " name TEXT NOT NULL, icon_path TEXT, created INTEGER NOT NULL, modified INTEGER NOT NULL, last_played "
    "INTEGER,"
    " submitted_time_played INTEGER NOT NULL, recent_time_played INTEGER NOT NULL);"
    "CREATE TABLE instance_groups (id TEXT PRIMARY KEY);"
    "CREATE TABLE instance_links (instance_id TEXT PRIMARY KEY REFERENCES instances(id) ON DELETE CASCADE,"
    " link_kind TEXT NOT NULL);"
    "CREATE TABLE instance_launch_overrides (instance_id TEXT PRIMARY KEY REFERENCES instances(id)"
    " ON DELETE CASCADE, overrides BLOB NOT NULL);"
    "CREATE TABLE instance_content_sets (id TEXT PRIMARY KEY, instance_id TEXT NOT NULL REFERENCES "
    "instances(id)"
    " ON DELETE CASCADE, name TEXT NOT NULL, source_kind TEXT NOT NULL, status TEXT NOT NULL,"
    " game_version TEXT NOT NULL, protocol_version INTEGER, loader TEXT NOT NULL, loader_version TEXT,"
    " created INTEGER NOT NULL, modified INTEGER NOT NULL);";

// Follows one instance from forge 47 on 1.20.1 to neoforge 21.1.77 on 1.21.1 while the app holds
// its database open. Afterwards the player's launch settings must be unchanged except for the
// memory, and the backup must hold the state from before the install.
TEST(HttpShellModrinthInstall, RegistersTheInstanceAndKeepsTheAppsLaunchSettings) {
  ScratchDir dir;
  const fs::path root = dir / "theseus";
  fs::create_directories(root);
  ASSERT_TRUE(
      zr::testing::sqlite_check((root / "app.db").string(), json::array({{{"exec", kSchema}}})).is_array());
  // Mixes escaped quotes, nulls, nested arrays and a nested object, so that a rewrite which drops
  // or reshapes a field shows up in the comparison.
  const json settings_of_player = json::parse(
      R"({"java_path":"/opt/jdk21/bin/java","extra_launch_args":["-XX:+UseZGC","-Dq=\"x\""],)"
      R"("custom_env_vars":[["GDK_SCALE","2"]],"game_resolution":[2560,1440],"force_fullscreen":true,)"
      R"("hooks":{"pre_launch":"notify-send hi","wrapper":null,"post_exit":null},"memory":{"maximum":2048}})");
  // SQLite itself makes the binary form in a throwaway database; its hex text is then spliced into
  // the x'...' literal of the insert below.
  json made = zr::testing::sqlite_check(
      ":memory:", json::array({sql("SELECT jsonb(?) AS b", json::array({settings_of_player.dump()}))}));
  ASSERT_TRUE(made.is_array());
  const std::string jsonb_hex = made[0][0]["b"]["hex"];

  // The running app committed the instance and keeps the database open, so the
  // commit is only in app.db-wal.
  sqlite3* app = nullptr;
  // This connection must stay open until the install is over. Closing the last connection would
  // move the log into app.db and remove it, and the case under test would be gone.
  ASSERT_EQ(sqlite3_open((root / "app.db").c_str(), &app), SQLITE_OK);
  // The name 'Mine' differs from the path 'ZiduravaduRER', so the checks below can tell which of
  // the two columns was used or changed.
  const std::string commit =
      "INSERT INTO instances VALUES ('p1', 'ZiduravaduRER', 'c1', 'installed', 'migrated_launch_hooks', "
      "'release',"
      " 'Mine', NULL, 1, 1, NULL, 0, 0);"
      "INSERT INTO instance_content_sets VALUES ('c1', 'p1', 'Default', 'local', 'available', '1.20.1', NULL,"
      " 'forge', '47', 1, 1);"
      "INSERT INTO instance_launch_overrides VALUES ('p1', x'" +
      jsonb_hex + "');";
  ASSERT_EQ(sqlite3_exec(app, commit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  const fs::path local = dir / "local";
  write_file(local / "Programs/Modrinth App/Modrinth App.exe", "#!/bin/sh\nexit 0\n");
  fs::permissions(local / "Programs/Modrinth App/Modrinth App.exe", fs::perms::owner_all);
  // Both variables have to be set before the Shell is constructed, because the child process
  // receives a copy of the environment when it starts.
  ScopedEnv local_env("LOCALAPPDATA", local.c_str());
  ScopedEnv config_env("THESEUS_CONFIG_DIR", root.c_str());
  const fs::path archive = make_versioned_archive(dir);

  Shell shell;
  ASSERT_GT(shell.port(), 0);
  json launchers = shell.rpc("list_available_launchers", json::object())["value"];
  json modrinth;
  for (const auto& l : launchers)
    if (l["id"] == "modrinth") modrinth = l;
  // Stays null when no launcher has that id, so this stops the test before fields are read from
  // it.
  ASSERT_TRUE(modrinth.is_object()) << launchers.dump();
  EXPECT_EQ(modrinth["dataRoot"], root.string());
  // The folder comes from the instance's path column, not its name: profiles/ZiduravaduRER, not
  // profiles/Mine. The test never creates it.
  EXPECT_EQ(modrinth["minecraftDir"], (root / "profiles/ZiduravaduRER").string());

  json settings = shell.rpc("load_settings", json::object())["value"];
  settings["launcherKind"] = "modrinth";
  settings["launcherSelectionConfirmed"] = true;
  // Both folders are taken from the listing, as the window would do after the player's pick.
  settings["launcherDataRoot"] = modrinth["dataRoot"];
  settings["minecraftDir"] = modrinth["minecraftDir"];
  // Differs from the 2048 in the player's settings, so the new value proves that the install wrote
  // it.
  settings["minecraftMemoryMib"] = 6144;
  settings["localArchivePath"] = archive.string();
  settings["archivePassword"] = "secret";
  settings["installForge"] = true;
  // The install therefore has to succeed without an online version.
  settings["remoteVersionUrl"] = "http://127.0.0.1:1/version.txt";  // refused at once
  // Connected before the command is posted, so the first steps are not missed.
  EventListener listener(shell);
  json answer =
      shell.rpc("run_install",
                {{"request", {{"action", "install"}, {"settings", settings}, {"forceReinstall", true}}}});
  // "ok" says the command was carried out, "success" that the install itself worked; both are
  // needed.
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  ASSERT_EQ(answer["value"]["success"], true) << answer.dump();
  std::vector<int> steps;
  for (const auto& e : listener.wait_for_done())
    if (e["kind"] == "step") steps.push_back(e["stepIndex"]);
  // Compares the whole sequence, so a skipped, repeated or reordered step fails.
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Closed only now, so the install had to write while the app's connection was open.
  sqlite3_close(app);

  // Results are indexed by statement, then row: back[0][0] is the first row of the first query.
  // json() turns the binary form into text for comparison, and typeof shows how it is really
  // stored.
  json back = zr::testing::sqlite_check(
      (root / "app.db").string(),
      json::array({sql("SELECT json(overrides) AS o, typeof(overrides) AS t FROM instance_launch_overrides"),
                   sql("SELECT id, applied_content_set_id AS s, name FROM instances"),
                   sql("SELECT loader, loader_version, game_version FROM instance_content_sets")}));
  ASSERT_TRUE(back.is_array());
  json expected = settings_of_player;
  // Memory is the one permitted difference: 2048 becomes 6144.
  expected["memory"] = {{"maximum", 6144}};
  EXPECT_EQ(json::parse(back[0][0]["o"].get<std::string>()), expected);
  EXPECT_EQ(back[0][0]["t"], "blob");
  // Equality with a one-row array also rules out a second instance beside the player's own.
  EXPECT_EQ(back[1], (json::array({{{"id", "p1"}, {"s", "c1"}, {"name", "Mine"}}})));
  EXPECT_EQ(
      back[2],
      (json::array({{{"loader", "neoforge"}, {"loader_version", "21.1.77"}, {"game_version", "1.21.1"}}})));
  EXPECT_EQ(read_file(root / "profiles/ZiduravaduRER/mods/example.jar"), "mod");

  // The row was only in the log when the install began, so a bare copy of app.db would lack it.
  // Memory must still be 2048 here, which shows the backup was taken before the overrides were
  // changed.
  json saved = zr::testing::sqlite_check(
      (root / "app.db.ziduravadurer-backup").string(),
      json::array({sql("SELECT json(overrides) AS o FROM instance_launch_overrides")}));
  ASSERT_TRUE(saved.is_array());
  EXPECT_EQ(json::parse(saved[0][0]["o"].get<std::string>()), settings_of_player)
      << "the backup holds the app's commit from its log";
}
#endif

}  // namespace
