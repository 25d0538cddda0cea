// Registering the pack in the Modrinth App's database, on real SQLite files
// whose tables are made here from the app's columns, keys and constraints. The
// binary JSON overrides are written and read back by a SQLite that has JSONB,
// as the app's own does.
#include "installer/launchers/modrinth_app_db.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif
#include <sqlite3.h>

#include <thread>

#include "installer/launchers/messages.h"
#include "installer/run/run_context.h"
#include "platform/process.h"
#include "tests/launchers/neoforge_target.h"
#include "tests/sqlite/sqlite_check.h"
#include "tests/sqlite/sqlite_shell.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;
using testing::sql;
using namespace std::chrono_literals;

// Memory limit passed to the call in nearly all tests. It should come back as memory.maximum in
// the overrides JSON, or as override_mc_memory_max in the older layout. The last test uses 4096
// instead, so the two sources cannot be confused.
constexpr std::uint32_t kMemory = 6144;

// Shared by both layouts, and on its own a database with neither. The CHECK holds settings to the
// one row with id 0, so tests update or read it without a WHERE clause.
const char* const kMigrations =
    "CREATE TABLE _sqlx_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,"
    " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,"
    " checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);"
    "INSERT INTO _sqlx_migrations VALUES (20240711194701, 'init', '2024-07-11 19:47:01', 1, x'8e41c0ffee', "
    "9);"
    "CREATE TABLE settings (id INTEGER NOT NULL CHECK (id = 0), max_concurrent_downloads INTEGER NOT NULL"
    " DEFAULT 10, custom_dir TEXT, PRIMARY KEY (id));"
    "INSERT INTO settings (id) VALUES (0);";

// Four of the five tables of the current layout; instance_links stands apart so that a test can
// leave it out. Child tables refer to instances(id), so the instance row goes in first.
// applied_content_set_id has no REFERENCES clause and may name a content set that is inserted
// later.
const char* const kInstanceTables =
    "CREATE TABLE instances (id TEXT NOT NULL PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
    " applied_content_set_id TEXT, install_stage TEXT NOT NULL, launcher_feature_version TEXT NOT NULL,"
    " update_channel TEXT NOT NULL, name TEXT NOT NULL, icon_path TEXT, created INTEGER NOT NULL,"
    " modified INTEGER NOT NULL, last_played INTEGER, submitted_time_played INTEGER NOT NULL,"
    " recent_time_played INTEGER NOT NULL);"
    "CREATE TABLE instance_groups (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE instance_launch_overrides (instance_id TEXT NOT NULL PRIMARY KEY"
    " REFERENCES instances(id) ON DELETE CASCADE, overrides BLOB NOT NULL);"
    "CREATE TABLE instance_content_sets (id TEXT NOT NULL PRIMARY KEY, instance_id TEXT NOT NULL"
    " REFERENCES instances(id) ON DELETE CASCADE, name TEXT NOT NULL, source_kind TEXT NOT NULL,"
    " status TEXT NOT NULL, game_version TEXT NOT NULL, protocol_version INTEGER, loader TEXT NOT NULL,"
    " loader_version TEXT, created INTEGER NOT NULL, modified INTEGER NOT NULL);";
const char* const kLinksTable =
    "CREATE TABLE instance_links (instance_id TEXT NOT NULL PRIMARY KEY REFERENCES instances(id)"
    " ON DELETE CASCADE, link_kind TEXT NOT NULL, project_id TEXT);";

// The older layout keeps one row per game folder, keyed by path, with the memory limit in its own
// column instead of inside a JSON object. SQLite has no JSONB storage class, so the text '[]'
// stays text in the columns declared that way.
const char* const kProfilesTable =
    "CREATE TABLE profiles (path TEXT NOT NULL PRIMARY KEY, install_stage TEXT NOT NULL, name TEXT NOT NULL,"
    " icon_path TEXT, game_version TEXT NOT NULL, mod_loader TEXT NOT NULL, mod_loader_version TEXT,"
    " groups JSONB NOT NULL, linked_project_id TEXT, linked_version_id TEXT, locked INTEGER,"
    " created INTEGER NOT NULL, modified INTEGER NOT NULL, last_played INTEGER,"
    " submitted_time_played INTEGER NOT NULL, recent_time_played INTEGER NOT NULL, override_java_path TEXT,"
    " override_extra_launch_args JSONB NOT NULL, override_custom_env_vars JSONB NOT NULL,"
    " override_mc_memory_max INTEGER, override_mc_force_fullscreen INTEGER,"
    " override_mc_game_resolution_x INTEGER, override_mc_game_resolution_y INTEGER,"
    " override_hook_pre_launch TEXT, override_hook_wrapper TEXT, override_hook_post_exit TEXT);";

// An existing instance of the pack with its own ids, as the app leaves it.
json existing_instance(const json& overrides_param, const std::string& overrides_sql = "jsonb(?)") {
  // `overrides_sql` is spliced into the statement around the one bound parameter. "jsonb(?)"
  // stores text as binary JSON, while a bare "?" stores the parameter with its own type: text,
  // number or blob. The other values (beta, My Pack, 1.20.1, forge) differ from what a new
  // registration writes, so a test can tell a kept column from an updated one.
  return json::array({
      sql("INSERT INTO instances VALUES ('inst-7', 'ZiduravaduRER', 'cs-7', 'installed', "
          "'migrated_launch_hooks',"
          " 'beta', 'My Pack', 'icon.png', 100, 200, 300, 40, 5)"),
      sql("INSERT INTO instance_content_sets VALUES ('cs-7', 'inst-7', 'Default', 'local', 'available', "
          "'1.20.1',"
          " 763, 'forge', '47.1', 100, 200)"),
      sql("INSERT INTO instance_links VALUES ('inst-7', 'modrinth', 'abc')"),
      sql("INSERT INTO instance_launch_overrides VALUES ('inst-7', " + overrides_sql + ")",
          json::array({overrides_param})),
  });
}

// A scratch data root for one test. The root is a subfolder of the scratch directory, which leaves
// room beside it for lock files and a custom game directory. Nothing exists on disk until make()
// runs, so a test can also set up a missing database.
struct AppFolder {
  ScratchDir dir;
  fs::path root() const { return dir.path() / "ModrinthApp"; }
  fs::path db() const { return root() / "app.db"; }
  fs::path game() const { return root() / "profiles" / "ZiduravaduRER"; }

  // Makes app.db: the tables of `schema`, then `rows`.
  void make(const std::string& schema, const json& rows = json::array(), bool wal = false) {
    fs::create_directories(root());
    json commands = json::array();
    // The journal mode is set before the tables are made and is recorded in the database file, so
    // connections opened later use the log too.
    if (wal) commands.push_back({{"exec", "PRAGMA journal_mode=WAL;"}});
    commands.push_back({{"exec", schema}});
    for (const auto& row : rows) commands.push_back(row);
    // A fatal assertion returns from this helper alone; the calling test carries on and fails at
    // its own checks.
    ASSERT_TRUE(testing::sqlite_check(db().string(), commands).is_array());
  }
  void make_current(const json& rows = json::array(), bool wal = false) {
    make(std::string(kMigrations) + kInstanceTables + kLinksTable, rows, wal);
  }

  // The rows of one query, through the JSONB-capable SQLite.
  json rows(const std::string& query, json params = json::array()) const {
    // One command is sent, so answer[0] holds its rows. If the query fails the result is a null
    // JSON value, which matches no expected array.
    json answer = testing::sqlite_check(db().string(), json::array({sql(query, std::move(params))}));
    return answer.is_array() ? answer[0] : json();
  }
  json overrides(const std::string& id) const {
    // SQLite's json() turns both text JSON and binary JSON into text, so the value compares the
    // same way for either. typeof() is read beside it because that conversion hides how the value
    // was stored.
    json found = rows(
        "SELECT json(overrides) AS o, typeof(overrides) AS t FROM instance_launch_overrides"
        " WHERE instance_id = ?",
        json::array({id}));
    // Anything but exactly one row gives null, so a missing overrides row cannot pass for an empty
    // object.
    if (found.size() != 1) return nullptr;
    return {{"value", json::parse(found[0]["o"].get<std::string>())}, {"type", found[0]["t"]}};
  }
  // Everything the app keeps, to show a failed call left it unchanged (one query run).
  json snapshot() const {
    // The order matters to callers, which pick results by index: 4 is the migrations, 5 the
    // settings and 6 the schema list added after the loop. A new table in the middle would shift
    // them. The instance tables must exist, so this suits databases from make_current().
    const char* tables[] = {"instances",        "instance_content_sets",
                            "instance_links",   "instance_launch_overrides",
                            "_sqlx_migrations", "settings"};
    json commands = json::array();
    for (const char* table : tables)
      commands.push_back(sql(std::string("SELECT * FROM ") + table + " ORDER BY 1"));
    commands.push_back(sql("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    return testing::sqlite_check(db().string(), commands);
  }

  run::StepResult configure() const { return configure_modrinth_app(root(), game(), kTarget, kMemory); }
};

// SQLite's own binary JSON for a text.
std::string encode_overrides_with_sqlite(const std::string& text) {
  // The helper returns a blob as an object with a "hex" member, which is decoded here to raw
  // bytes. That lets a test store binary JSON through its own SQLite connection as a hex literal,
  // without that library needing a jsonb() function.
  json answer =
      testing::sqlite_check(":memory:", json::array({sql("SELECT jsonb(?) AS b", json::array({text}))}));
  return answer.is_array() ? testing::from_hex(answer[0][0]["b"]["hex"].get<std::string>()) : std::string();
}

// Whole seconds, the unit of the created and modified columns, so a stored time can be compared
// directly with readings taken around the call.
std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// With no row for the pack, the call inserts four linked rows: instance, content set, link and
// launch overrides. Fixed ids tie them together, and one time reading serves for created and
// modified in both tables that have them.
TEST(ModrinthAppDb, RegistersANewInstanceInTheCurrentLayout) {
  AppFolder app;
  app.make_current();
  const json before = app.snapshot();
  // Taken on both sides of the call, since the stored time cannot be known in advance; it has to
  // lie between the two, ends included.
  const auto start = unix_seconds();
  auto done = app.configure();
  const auto end = unix_seconds();
  ASSERT_TRUE(done) << done.error().message;

  json instance = app.rows("SELECT * FROM instances");
  ASSERT_EQ(instance.size(), 1u);
  const auto created = instance[0]["created"].get<std::int64_t>();
  EXPECT_GE(created, start);
  EXPECT_LE(created, end);
  // The whole row is compared, so a column that unexpectedly gets a value fails too. not_installed
  // marks a new instance; an existing one keeps its stage, as the next test shows.
  EXPECT_EQ(instance[0], (json{{"id", "local:veldrastansmp"},
                               {"path", "ZiduravaduRER"},
                               {"applied_content_set_id", "content-set:veldrastansmp"},
                               {"install_stage", "not_installed"},
                               {"launcher_feature_version", "migrated_launch_hooks"},
                               {"update_channel", "release"},
                               {"name", "ZiduravaduRER"},
                               {"icon_path", nullptr},
                               {"created", created},
                               {"modified", created},
                               {"last_played", nullptr},
                               {"submitted_time_played", 0},
                               {"recent_time_played", 0}}));
  EXPECT_EQ(app.rows("SELECT * FROM instance_content_sets"),
            (json::array({{{"id", "content-set:veldrastansmp"},
                           {"instance_id", "local:veldrastansmp"},
                           {"name", "Default"},
                           {"source_kind", "local"},
                           {"status", "available"},
                           {"game_version", "1.21.1"},
                           {"protocol_version", nullptr},
                           {"loader", "neoforge"},
                           {"loader_version", "21.1.77"},
                           {"created", created},
                           {"modified", created}}})));
  EXPECT_EQ(
      app.rows("SELECT * FROM instance_links"),
      (json::array(
          {{{"instance_id", "local:veldrastansmp"}, {"link_kind", "unmanaged"}, {"project_id", nullptr}}})));
  // Read without json() on purpose: a plain string here shows that new overrides are stored as
  // text. A blob would come back as an object with a "hex" member.
  EXPECT_EQ(app.rows("SELECT overrides FROM instance_launch_overrides"),
            (json::array({{{"overrides", R"({"memory":{"maximum":6144}})"}}})));

  // The migrations and the schema are the app's: untouched.
  json after = app.snapshot();
  // Indexes into snapshot(). Entry 5, the settings row, is not compared here.
  EXPECT_EQ(after[4], before[4]) << "migrations";
  EXPECT_EQ(after[6], before[6]) << "schema";
  EXPECT_TRUE(fs::is_directory(app.game()));
  EXPECT_EQ(app.rows("PRAGMA foreign_key_check"), json::array());
}

TEST(ModrinthAppDb, KeepsEveryBinaryOverrideOfAnExistingInstance) {
  // The values are picked to strain a decode and encode round trip: backslashes, escaped quotes,
  // non-ASCII letters, a newline and a tab, null beside an empty string, false, nested arrays and
  // a fraction.
  const json stored = json::parse(R"({
    "java_path": "C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe",
    "extra_launch_args": ["-XX:+UseG1GC", "-Dname=\"quoted\"", "-Dü=ß"],
    "custom_env_vars": [["MESA_GL_VERSION_OVERRIDE", "4.6"], ["NOTE", "line one\nline two\t'x'"]],
    "game_resolution": [1920, 1080],
    "force_fullscreen": false,
    "hooks": {"pre_launch": "echo start", "wrapper": null, "post_exit": ""},
    "memory": {"maximum": 2048, "minimum": 512},
    "ratio": 1.5
  })");
  AppFolder app;
  app.make_current(existing_instance(stored.dump()));
  auto done = app.configure();
  ASSERT_TRUE(done) << done.error().message;

  json expected = stored;
  // memory is replaced as a whole, not merged: {"maximum":2048,"minimum":512} becomes
  // {"maximum":6144}, and the minimum is gone.
  expected["memory"] = {{"maximum", kMemory}};
  json back = app.overrides("inst-7");
  EXPECT_EQ(back["type"], "blob") << "stored binary, written back binary";
  ASSERT_TRUE(back["value"].is_object());
  // Comparing by key names the member that differs. Indexing this mutable object adds a missing
  // key as null, so the size check below cannot notice a lost member; this loop does, as no
  // top-level value expected here is null. The size check catches extra members.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(back["value"][key], value) << key;
  EXPECT_EQ(back["value"].size(), expected.size());
  // Flag 8 asks SQLite for its strict check that the blob is well-formed binary JSON, which goes
  // further than json() being able to read it.
  EXPECT_EQ(app.rows("SELECT json_valid(overrides, 8) AS v FROM instance_launch_overrides")[0]["v"], 1);

  // The row is matched by its path and keeps its own id, stage, channel, name and creation time.
  // Just the modified time moves on from 200.
  json instance = app.rows("SELECT * FROM instances")[0];
  EXPECT_EQ(instance["id"], "inst-7");
  EXPECT_EQ(instance["applied_content_set_id"], "cs-7");
  EXPECT_EQ(instance["install_stage"], "installed");
  EXPECT_EQ(instance["update_channel"], "beta");
  EXPECT_EQ(instance["name"], "My Pack");
  EXPECT_EQ(instance["created"], 100);
  EXPECT_GT(instance["modified"].get<std::int64_t>(), 200);
  json set = app.rows("SELECT * FROM instance_content_sets");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["id"], "cs-7");
  // The content set that the instance already points to is updated in place: forge 47.1 on 1.20.1
  // becomes neoforge 21.1.77 on 1.21.1, and no second set is added.
  EXPECT_EQ(set[0]["game_version"], "1.21.1");
  EXPECT_EQ(set[0]["loader"], "neoforge");
  EXPECT_EQ(set[0]["loader_version"], "21.1.77");
  EXPECT_EQ(set[0]["protocol_version"], 763);
  EXPECT_EQ(set[0]["created"], 100);
  EXPECT_EQ(set[0]["modified"], instance["modified"]);
  EXPECT_EQ(app.rows("SELECT * FROM instance_links"),
            (json::array({{{"instance_id", "inst-7"}, {"link_kind", "modrinth"}, {"project_id", "abc"}}})));
}

TEST(ModrinthAppDb, StoredOverridesTable) {
  // One stored value and its outcome. `param` and `sql` go to existing_instance(). `after` decides
  // which branch of the loop runs: with a value, `type` is checked and `error` is not read;
  // without one, it is the other way round.
  struct Case {
    const char* what;
    json param;
    const char* sql;
    // The overrides after the call, as text JSON and storage type; none when the call fails.
    std::optional<std::string> after;
    const char* type;
    // Compared as a prefix, so a row can leave out the detail that follows. It is a view, so the
    // string behind it must outlive the table; that is why `not_object` is a local declared before
    // it.
    std::string_view error;
  };
  const std::string not_object(msg::kModrinthOverridesNotObject);
  // The opening {"a": takes five columns and is level 1, so the n-th bracket stands in column 5 +
  // n at level 1 + n. Level 513, the first past the limit of 512, is bracket 512 in column 517,
  // the position in the expected message.
  const std::string deep = "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}";
  // Storage follows what was there: text stays text, a blob stays a blob, and a number gives way
  // to text. Unreadable content is not treated alike: text that does not parse is replaced, but a
  // bad blob, a non-object or text nested too deep fails the call, so the stored value survives.
  const Case cases[] = {
      {"text JSON stays text, members kept", R"({"java_path":"/j","memory":{"maximum":1,"minimum":1}})", "?",
       R"({"java_path":"/j","memory":{"maximum":6144}})", "text", ""},
      {"text that is not JSON is replaced", "{not json", "?", R"({"memory":{"maximum":6144}})", "text", ""},
      {"a number counts as nothing stored", 7, "?", R"({"memory":{"maximum":6144}})", "text", ""},
      {"an empty binary object", "{}", "jsonb(?)", R"({"memory":{"maximum":6144}})", "blob", ""},
      {"a text array", "[]", "?", std::nullopt, "", not_object},
      {"a binary array", "[1]", "jsonb(?)", std::nullopt, "", not_object},
      {"a blob that is not binary JSON", testing::blob("\xFF\x01"), "?", std::nullopt, "",
       "Modrinth instance launch overrides could not be read: "},
      {"binary JSON cut short", testing::blob("\xCC\x05\x17\x61"), "?", std::nullopt, "",
       "Modrinth instance launch overrides could not be read: "},
      {"text nested past the limit is kept", deep, "?", std::nullopt, "",
       "Modrinth instance launch overrides could not be read: JSON nesting deeper than 512 levels at line 1, "
       "column 517"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database for each row, so one case cannot lean on what an earlier one wrote.
    AppFolder app;
    app.make_current(existing_instance(c.param, c.sql));
    const json before = app.snapshot();
    auto done = app.configure();
    if (c.after) {
      ASSERT_TRUE(done) << done.error().message;
      json row =
          app.rows("SELECT json(overrides) AS o, typeof(overrides) AS t FROM instance_launch_overrides");
      // An exact text comparison, so member order and spacing count as well as the values.
      EXPECT_EQ(row[0]["o"], *c.after);
      EXPECT_EQ(row[0]["t"], c.type);
    } else {
      ASSERT_FALSE(done);
      // If the message is shorter than the expected prefix, substr() returns the shorter text and
      // the comparison still fails.
      EXPECT_EQ(done.error().message.substr(0, c.error.size()), c.error);
      // The snapshot covers the instance and content set rows too, so an update made before the
      // overrides were rejected would show up here.
      EXPECT_EQ(app.snapshot(), before) << "nothing of the failed call stays";
    }
  }
}

TEST(ModrinthAppDb, AnInstanceWithoutContentSetGetsTheDefaultOne) {
  AppFolder app;
  // A bare instance row: its content set is NULL, and it has no content set, link or overrides
  // rows. The call has to fill the gaps without replacing the instance.
  app.make_current(
      json::array({sql("INSERT INTO instances VALUES ('inst-9', 'ZiduravaduRER', NULL, 'installed',"
                       " 'migrated_launch_hooks', 'release', 'Mine', NULL, 1, 2, NULL, 0, 0)")}));
  ASSERT_TRUE(app.configure());
  EXPECT_EQ(app.rows("SELECT applied_content_set_id AS s FROM instances")[0]["s"],
            "content-set:veldrastansmp");
  json set = app.rows("SELECT id, instance_id FROM instance_content_sets");
  // The new set gets the pack's fixed id but belongs to inst-9, the id already in the database,
  // not to the id a new instance would get.
  EXPECT_EQ(set, (json::array({{{"id", "content-set:veldrastansmp"}, {"instance_id", "inst-9"}}})));
  EXPECT_EQ(app.overrides("inst-9")["value"], (json{{"memory", {{"maximum", kMemory}}}}));
}

TEST(ModrinthAppDb, OlderLayoutWithFourOfTheFiveTables) {
  AppFolder app;
  // instance_links is left out and profiles is present. Having most of the current tables is not
  // enough: the call must fall back to profiles.
  app.make(
      std::string(kMigrations) + kInstanceTables + kProfilesTable,
      json::array({sql("INSERT INTO profiles (path, install_stage, name, game_version, mod_loader, groups,"
                       " created, modified, submitted_time_played, recent_time_played, override_java_path,"
                       " override_extra_launch_args, override_custom_env_vars, override_mc_memory_max)"
                       " VALUES ('Other', 'installed', 'Other', '1.20', 'fabric', '[]', 1, 1, 0, 0, '/j',"
                       " '[]', '[]', 1024)")}));
  ASSERT_TRUE(app.configure());
  // path is the primary key, so a second plain insert would fail; the repeat run has to find the
  // row made by the first.
  ASSERT_TRUE(app.configure()) << "a second run updates the same row";
  json row = app.rows("SELECT * FROM profiles WHERE path = 'ZiduravaduRER'");
  ASSERT_EQ(row.size(), 1u);
  const auto created = row[0]["created"];
  // created and modified are filled in from the row itself, so this comparison says nothing about
  // them. The other columns are checked against fixed values.
  EXPECT_EQ(row[0], (json{{"path", "ZiduravaduRER"},
                          {"install_stage", "not_installed"},
                          {"name", "ZiduravaduRER"},
                          {"icon_path", nullptr},
                          {"game_version", "1.21.1"},
                          {"mod_loader", "neoforge"},
                          {"mod_loader_version", "21.1.77"},
                          {"groups", "[]"},
                          {"linked_project_id", nullptr},
                          {"linked_version_id", nullptr},
                          {"locked", nullptr},
                          {"created", created},
                          {"modified", row[0]["modified"]},
                          {"last_played", nullptr},
                          {"submitted_time_played", 0},
                          {"recent_time_played", 0},
                          {"override_java_path", nullptr},
                          {"override_extra_launch_args", "[]"},
                          {"override_custom_env_vars", "[]"},
                          {"override_mc_memory_max", kMemory},
                          {"override_mc_force_fullscreen", nullptr},
                          {"override_mc_game_resolution_x", nullptr},
                          {"override_mc_game_resolution_y", nullptr},
                          {"override_hook_pre_launch", nullptr},
                          {"override_hook_wrapper", nullptr},
                          {"override_hook_post_exit", nullptr}}));
  // The neighbouring profile keeps its Java path and its 1024 limit, which shows that the update
  // is confined to the pack's own path.
  EXPECT_EQ(
      app.rows(
          "SELECT override_java_path AS j, override_mc_memory_max AS m FROM profiles WHERE path = 'Other'"),
      (json::array({{{"j", "/j"}, {"m", 1024}}})));
  // The instances table exists in this database, yet nothing is written to it, so the two layouts
  // are not mixed.
  EXPECT_EQ(app.rows("SELECT count(*) AS n FROM instances")[0]["n"], 0);
}

TEST(ModrinthAppDb, NeitherLayoutIsUnsupported) {
  AppFolder app;
  // Just the migrations and settings tables: the database opens and can be read, but there is
  // nowhere to register an instance.
  app.make(kMigrations);
  auto done = app.configure();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, msg::kModrinthUnsupportedSchema);
}

TEST(ModrinthAppDb, MissingDatabaseChangesNothing) {
  AppFolder app;
  // Makes app.db a directory with something in it. The path exists, so a bare existence test would
  // accept it; the call must still report the database as not found.
  fs::create_directories(app.root() / "app.db" / "not-a-file");
  auto done = app.configure();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "Modrinth App database was not found at " + app.db().string() + ".");
  EXPECT_FALSE(fs::exists(app.root() / "app.db.ziduravadurer-backup"));
  // The profiles folder is absent as well: the call gives up before it makes the game folder.
  EXPECT_FALSE(fs::exists(app.root() / "profiles"));
}

TEST(ModrinthAppDb, TheBackupIsMadeOnceAndNeverReplaced) {
  AppFolder app;
  app.make_current();
  const fs::path backup = app.root() / "app.db.ziduravadurer-backup";
  ASSERT_TRUE(app.configure());
  ASSERT_TRUE(fs::is_regular_file(backup));
  // The count is 0 although the first call has already added its instance to app.db, so the copy
  // was taken before that write.
  EXPECT_EQ(testing::sqlite_check(backup.string(),
                                  json::array({sql("SELECT count(*) AS n FROM instances")}))[0][0]["n"],
            0)
      << "the backup is the database before the change";
  // The text is not a database. A second run that rewrote the backup would change it, and one that
  // tried to open it as a database would fail.
  testing::write_file(backup, "older backup");
  ASSERT_TRUE(app.configure());
  EXPECT_EQ(testing::read_file(backup), "older backup");
  // The working copy under the .tmp name must not remain after a successful run.
  EXPECT_FALSE(fs::exists(app.root() / "app.db.ziduravadurer-backup.tmp"));
}

TEST(ModrinthAppDb, WalDatabaseWithACommitStillInItsLog) {
  AppFolder app;
  app.make_current(json::array(), /*wal=*/true);
  // The app is running: it committed the player's instance and keeps the
  // database open, so the commit is only in app.db-wal.
  auto bytes = encode_overrides_with_sqlite(R"({"java_path":"/opt/java","memory":{"maximum":3000}})");
  // This connection has to stay open across the call. Closing the last connection to a WAL
  // database moves the log into app.db and removes it, and the case under test would be gone.
  sqlite3* running_app = nullptr;
  ASSERT_EQ(sqlite3_open(testing::sqlite_name(app.db()).c_str(), &running_app), SQLITE_OK);
  const std::string commit =
      "INSERT INTO instances VALUES ('inst-7', 'ZiduravaduRER', 'cs-7', 'installed', 'migrated_launch_hooks',"
      " 'release', 'My Pack', NULL, 100, 200, NULL, 0, 0);"
      "INSERT INTO instance_content_sets VALUES ('cs-7', 'inst-7', 'Default', 'local', 'available', '1.20.1',"
      " NULL, 'forge', '47.1', 100, 200);"
      "INSERT INTO instance_launch_overrides VALUES ('inst-7', x'" +
      testing::to_hex(bytes) + "');";
  ASSERT_EQ(sqlite3_exec(running_app, commit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Checks the premise: without data in the log the rest would pass for a backup made by copying
  // app.db alone.
  ASSERT_GT(fs::file_size(app.root() / "app.db-wal"), 0u);

  auto done = app.configure();
  ASSERT_TRUE(done) << done.error().message;
  sqlite3_close(running_app);

  const std::string backup = (app.root() / "app.db.ziduravadurer-backup").string();
  // The instance was committed through the log, so a copy of the main file by itself would lack
  // inst-7.
  json saved = testing::sqlite_check(backup, json::array({sql("SELECT id FROM instances")}));
  EXPECT_EQ(saved[0], (json::array({{{"id", "inst-7"}}}))) << "the backup holds the commit from the log";
  EXPECT_EQ(app.rows("SELECT id FROM instances"), (json::array({{{"id", "inst-7"}}})));
  // java_path survives and the maximum goes from 3000 to 6144, so the call read the player's
  // overrides from the log instead of starting afresh.
  EXPECT_EQ(app.overrides("inst-7")["value"],
            (json{{"java_path", "/opt/java"}, {"memory", {{"maximum", kMemory}}}}));
}

TEST(ModrinthAppDb, TheGameFolderFollowsTheAppsCustomDir) {
  AppFolder app;
  const fs::path custom = app.dir.path() / "Games" / "Modrinth";
  app.make_current(json::array({sql("UPDATE settings SET custom_dir = ?", json::array({custom.string()}))}));
  // The folder is worked out from the settings row inside app.db, not from the data root alone:
  // custom_dir, then profiles, then the pack's name.
  EXPECT_EQ(modrinth_instance_folder(app.root()), custom / "profiles" / "ZiduravaduRER");

  // A game folder under the data root would never be run by the app.
  const json before = app.snapshot();
  // configure() passes the folder under the data root, which no longer agrees with custom_dir. The
  // error must name the folder that would be accepted.
  auto refused = app.configure();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find((custom / "profiles" / "ZiduravaduRER").string()), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(app.snapshot(), before);
  EXPECT_FALSE(fs::exists(app.root() / "profiles"));

  auto done = configure_modrinth_app(app.root(), custom / "profiles" / "ZiduravaduRER", kTarget, kMemory);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(fs::is_directory(custom / "profiles" / "ZiduravaduRER"));
  // The row holds just the folder name, not the full path, so it reads the same wherever
  // custom_dir points.
  EXPECT_EQ(app.rows("SELECT path FROM instances"), (json::array({{{"path", "ZiduravaduRER"}}})));
}

TEST(ModrinthAppDb, AGameFolderThatCannotBeMadeKeepsTheDatabaseChange) {
  AppFolder app;
  app.make_current();
  // A regular file in the place of a parent directory makes creating the game folder fail with
  // ENOTDIR.
  testing::write_file(app.root() / "profiles", "a file where the folder belongs");
  auto done = app.configure();
  ASSERT_FALSE(done);
  // rfind with position 0 is a starts-with test. The system's own text is asked for at run time,
  // because its wording differs between platforms.
  EXPECT_EQ(done.error().message.rfind(std::error_code(ENOTDIR, std::generic_category()).message(), 0), 0u)
      << done.error().message;
  // The database is written before the folder is made, and a folder error does not undo it: the
  // new instance row is still there.
  EXPECT_EQ(app.rows("SELECT count(*) AS n FROM instances")[0]["n"], 1);
}

#ifndef _WIN32
// Windows names cannot hold ':' or '?'.
TEST(ModrinthAppDb, ADataRootNamedLikeAUriIsAPlainFolder) {
  ScratchDir dir;
  const fs::path cwd = fs::current_path();
  // The root must be relative for its text to begin with "file:"; an absolute path would start
  // with a slash and never look like a URI.
  fs::current_path(dir.path());
  // As a URI, "file:data?mode=memory/app.db" would be an empty in-memory database.
  const fs::path root = "file:data?mode=memory";
  fs::create_directories(dir.path() / root);
  // The fixture is made and later read through the absolute path, so it is a real file on disk
  // even if the call were to take its own path as a URI.
  testing::sqlite_check((dir.path() / root / "app.db").string(),
                        json::array({{{"exec", std::string(kMigrations) + kInstanceTables + kLinksTable}}}));
  auto done = configure_modrinth_app(root, root / "profiles" / "ZiduravaduRER", kTarget, kMemory);
  // The working directory belongs to the whole process, so it is put back before an assertion can
  // end the test early.
  fs::current_path(cwd);
  ASSERT_TRUE(done) << done.error().message;
  json rows = testing::sqlite_check((dir.path() / root / "app.db").string(),
                                    json::array({sql("SELECT path FROM instances")}));
  EXPECT_EQ(rows[0], (json::array({{{"path", "ZiduravaduRER"}}})));
}
#endif

#ifdef _WIN32
// Another program holds app.db open without sharing it: the call fails with a
// clear text and the database keeps its bytes; no backup or copy is left.
TEST(ModrinthAppDb, WindowsADatabaseHeldOpenWithoutSharingKeepsItsBytes) {
  AppFolder app;
  app.make_current();
  const std::string before = testing::read_file(app.db());
  // A share mode of 0 makes Windows refuse other opens of the file until this handle is closed.
  HANDLE held =
      CreateFileW(app.db().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto done = app.configure();
  // Closed before the first assertion, which could return early, and before the file is read again
  // below; that read would be refused as well.
  CloseHandle(held);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message.rfind("Failed to ", 0), 0u) << done.error().message;
  EXPECT_EQ(testing::read_file(app.db()), before);
  EXPECT_FALSE(fs::exists(app.root() / "app.db.ziduravadurer-backup"));
  EXPECT_FALSE(fs::exists(app.root() / "app.db.ziduravadurer-backup.tmp"));
  EXPECT_FALSE(fs::exists(app.game()));
  ASSERT_TRUE(app.configure()) << "once it lets go, the next run succeeds";
}
#endif

// The app holds the write lock: it starts a write and keeps it open for
// `hold`, or, with `until`, until that file exists (`hold` then bounds it).
struct LockHolder {
  // The lock is held by a separate process, as it would be by the running app. Tests wait on this
  // child to know that its transaction has been committed.
  platform::ChildProcess child;
  static LockHolder start(const AppFolder& app, std::chrono::milliseconds hold, const fs::path& until = {}) {
    const fs::path ready = app.dir.path() / "locked";
    // This step runs between BEGIN and COMMIT. The child creates the `ready` file once it gets
    // here, so the file appearing means the lock is already held.
    json pause = {{"hold_ms", hold.count()}, {"ready", ready.string()}};
    if (!until.empty()) pause["until"] = until.string();
    json commands =
        json::array({{{"exec", "BEGIN IMMEDIATE; UPDATE settings SET max_concurrent_downloads = 3;"}},
                     pause,
                     {{"exec", "COMMIT;"}}});
    const auto child = testing::sqlite_check_child(app.db().string(), commands);
    platform::ProcessOptions options;
    options.capture_output = true;
    options.environment = child.environment;
    auto started = platform::ChildProcess::start(child.argv, options);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    // Polls for up to 600 x 25 ms, about 15 seconds. Returning earlier would let the call under
    // test get in before the lock and pass or fail by chance.
    for (int i = 0; i < 600 && !fs::exists(ready); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_TRUE(fs::exists(ready)) << "the lock holder did not start";
    return LockHolder{std::move(started).value()};
  }
};

TEST(ModrinthAppDb, AWriterHoldingTheLockPastTheBusyTimeOutFailsTheCallAndRollsBack) {
  AppFolder app;
  app.make_current(json::array(), /*wal=*/true);
  const json before = app.snapshot();
  // Held until the call has given up, however long a loaded machine takes.
  const fs::path release = app.dir.path() / "release";
  // Five minutes is just an upper bound that ends the child if the release file never comes;
  // normally the file written after the call ends the hold.
  LockHolder holder = LockHolder::start(app, 300000ms, release);
  const auto started = std::chrono::steady_clock::now();
  auto done = app.configure();
  const auto waited = std::chrono::steady_clock::now() - started;
  // Written before the assertions, so the child can commit and exit even when one of them stops
  // the test.
  testing::write_file(release, "");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "Failed to create Modrinth instance: database is locked");
  // A call that gave up at the first busy answer would return almost at once. The bound tells that
  // apart from one that waited.
  EXPECT_GE(waited, 4500ms) << "the busy time-out is waited out first";
  // The child must have committed before the database is read, or the value 3 checked below might
  // not be there yet.
  auto status = holder.child.wait();
  ASSERT_TRUE(status && status->success());
  json after = app.snapshot();
  ASSERT_TRUE(after.is_array() && before.is_array());
  // Settings is entry 5 of snapshot(). It is dropped from both sides because the lock holder
  // changed it between the two readings.
  after.erase(5);  // the settings row, which the app changed
  json unchanged = before;
  unchanged.erase(5);
  EXPECT_EQ(after, unchanged) << "nothing of the failed call stays";
  EXPECT_EQ(app.rows("SELECT max_concurrent_downloads AS m FROM settings")[0]["m"], 3)
      << "the app's write stays";
  // The folder is made after the database work, so a failed write leaves none behind.
  EXPECT_FALSE(fs::exists(app.game()));
}

TEST(ModrinthAppDb, AWriterHoldingTheLockBrieflyIsWaitedFor) {
  AppFolder app;
  app.make_current(json::array(), /*wal=*/true);
  // A hold of 1.5 seconds is well inside the wait of at least 4.5 seconds that the previous test
  // measures. No release file is given, so the child ends by time alone.
  LockHolder holder = LockHolder::start(app, 1500ms);
  auto done = app.configure();
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_TRUE(holder.child.wait());
  EXPECT_EQ(app.rows("SELECT id FROM instances"), (json::array({{{"id", "local:veldrastansmp"}}})));
  // Both writers' changes are present: the call's instance and the holder's setting, with neither
  // overwriting the other.
  EXPECT_EQ(app.rows("SELECT max_concurrent_downloads AS m FROM settings")[0]["m"], 3);
}

TEST(ModrinthAppDb, TheStepUsesTheSettingsAndTheDetectedDataRootWhenBlank) {
  AppFolder app;
  app.make_current();
  testing::FakeHost host;
  records::InstallerSettings settings;
  settings.minecraft_dir = app.game().string();
  // Two spaces, not an empty string: white space alone has to count as blank, so that the data
  // root is looked up instead of being used as a path.
  settings.launcher_data_root = "  ";
  // Differs from kMemory, so the 4096 read back at the end can have come from these settings
  // alone.
  settings.minecraft_memory_mib = 4096;
  // Points the lookup at the scratch folder, so the test does not depend on an app installed on
  // the machine.
  testing::ScopedEnv config("THESEUS_CONFIG_DIR", app.root().c_str());
  run::RunContext ctx(host, records::InstallAction::install, settings, host::CancelToken());
  auto done = configure_modrinth_launcher(ctx, kTarget);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(app.overrides("local:veldrastansmp")["value"], (json{{"memory", {{"maximum", 4096}}}}));
}

}  // namespace
}  // namespace zr::launchers
