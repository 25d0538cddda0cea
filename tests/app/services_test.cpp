// A whole install from a local archive through the program's real step
// services, for the launcher kinds whose step 6 writes launcher files.
#include "app/services.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/engine/run_job.h"
#include "installer/nbt/nbt_io.h"
#include "tests/sqlite/sqlite_check.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"
#ifdef _WIN32
#include "tests/zip/fixture_writer.h"
#endif

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

#ifdef _WIN32
// Under wine there is no zip program: the same archive from the tests' own
// writer (ZipCrypto, as zip -P makes it).
fs::path make_archive(const ScratchDir& dir) {
  using zr::testing::FixtureEntry;
  // The inner jar is a plain zip holding only the profile, whose loader and game versions the
  // tests later look for in the launcher's files.
  const std::string jar = zr::testing::write_fixture_zip(
      {FixtureEntry{.name = "install_profile.json",
                    .data = R"({"profile":"NeoForge","version":"neoforge-21.1.77","minecraft":"1.21.1",)"
                            R"("path":"net.neoforged:neoforge:21.1.77"})"}});
  // Every entry of the outer pack is encrypted with the password that pack_install sends.
  auto secret = [](std::string name, std::string data) {
    return FixtureEntry{.name = std::move(name),
                        .data = std::move(data),
                        .cipher = zr::testing::FixtureCipher::traditional,
                        .password = "secret"};
  };
  write_file(dir / "pack.zip",
             zr::testing::write_fixture_zip({secret("mods/example.jar", "mod"),
                                             secret("options.txt", "renderDistance:12\n"),
                                             secret("neoforge-21.1.77-installer.jar", jar)}));
  return dir / "pack.zip";
}
#else
// A password-protected modpack archive made by zip, holding a NeoForge installer jar.
fs::path make_archive(const ScratchDir& dir) {
  // The pack's tree is laid out on disk first and zipped from inside, so entry names are relative
  // to it: mods/example.jar, not pack/mods/example.jar.
  const fs::path pack = dir / "pack";
  write_file(pack / "mods" / "example.jar", "mod");
  write_file(pack / "options.txt", "renderDistance:12\n");
  write_file(dir / "jar" / "install_profile.json",
             R"({"profile":"NeoForge","version":"neoforge-21.1.77","minecraft":"1.21.1",)"
             R"("path":"net.neoforged:neoforge:21.1.77"})");
  std::string out;
  // The order matters: the jar is zipped into the pack folder first, so that the second, recursive
  // zip picks it up. EXPECT is used because ASSERT can't return from a function with a result; the
  // program's output is printed on failure.
  EXPECT_EQ(zr::testing::run_program(
                {"sh", "-c",
                 "cd '" + (dir / "jar").string() + "' && zip -q '" +
                     (pack / "neoforge-21.1.77-installer.jar").string() + "' install_profile.json && cd '" +
                     pack.string() + "' && zip -q -r -P secret '" + (dir / "pack.zip").string() + "' ."},
                &out),
            0)
      << out;
  return dir / "pack.zip";
}
#endif

// A forced install of the local password-protected pack into `game` for a
// launcher, with 6 GiB of memory and a version source refused at once.
records::InstallRequest pack_install(const fs::path& game, records::LauncherKind kind,
                                     const fs::path& archive) {
  records::InstallRequest request;
  request.settings.minecraft_dir = game.string();
  request.settings.launcher_kind = kind;
  // 6 * 1024 = 6144, the number both tests expect to find in the launcher's own settings.
  request.settings.minecraft_memory_mib = 6144;
  request.settings.local_archive_path = archive.string();
  // Has to match the password make_archive encrypts with.
  request.settings.archive_password = "secret";
  request.settings.install_forge = true;
  request.settings.archive_channel = "release";
  request.settings.remote_version_url = "http://127.0.0.1:1/version.txt";
  request.force_reinstall = true;
  return request;
}

// One test body for both launcher kinds, so they are held to exactly the same files.
class InstanceInstall : public ::testing::TestWithParam<records::LauncherKind> {};

TEST_P(InstanceInstall, RunsAllStepsAndWritesTheInstance) {
  ScratchDir dir;
  // The game folder lies one level below the instance; instance.cfg and mmc-pack.json are looked
  // for in the parent, the pack's files in the game folder.
  const fs::path instance = dir / "instances" / "ZiduravaduRER";
  const fs::path game = instance / "minecraft";
  write_file(game / "options.txt", "old\n");
  // Windows line ends, a name the player chose and an old memory limit: the install has to keep
  // the name and replace the limit.
  write_file(instance / "instance.cfg", "[General]\r\nname=My Pack\r\nMaxMemAlloc=2048\r\n");

  const auto request = pack_install(game, GetParam(), make_archive(dir));

  zr::testing::FakeHost host;
  auto result = engine::run_install_job(host, request, host::CancelToken(), real_step_services());
  ASSERT_TRUE(result.success) << result.message;

  // Line ends become plain newlines, the name stays, MaxMemAlloc goes from 2048 to 6144 in its old
  // place, and the three keys that were missing are appended after it.
  EXPECT_EQ(read_file(instance / "instance.cfg"),
            "[General]\nname=My "
            "Pack\nMaxMemAlloc=6144\nInstanceType=OneSix\nOverrideMemory=true\nMinMemAlloc=6144\n");
  // The backup holds the file as it was, down to the carriage returns.
  EXPECT_EQ(read_file(instance / "instance.cfg.ziduravadurer-backup"),
            "[General]\r\nname=My Pack\r\nMaxMemAlloc=2048\r\n");
  auto pack = nlohmann::json::parse(read_file(instance / "mmc-pack.json"));
  EXPECT_EQ(pack["components"][0]["uid"], "net.minecraft");
  // The loader's version stands without its prefix: neoforge-21.1.77 in the jar's profile gives
  // 21.1.77 here.
  EXPECT_EQ(pack["components"][1]["version"], "21.1.77");
  // The pack's file has replaced the player's old one.
  EXPECT_EQ(read_file(game / "options.txt"), "renderDistance:12\n");
  EXPECT_EQ(read_file(game / "mods" / "example.jar"), "mod");

  auto servers = nbt::read_nbt(read_file(game / "servers.dat"));
  ASSERT_TRUE(servers.ok()) << servers.error();
  const auto* list = servers->tag.get_if<nbt::Compound>()->find("servers")->get_if<nbt::List>();
  // Asserted, not expected, because the next line reads the first item. Exactly one server must be
  // listed.
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(*list->items[0].get_if<nbt::Compound>()->find("name")->get_if<std::string>(), "ZiduravaduRER");
}

INSTANTIATE_TEST_SUITE_P(Kinds, InstanceInstall,
                         ::testing::Values(records::LauncherKind::prism, records::LauncherKind::multimc));

// The Modrinth App, running with its database in WAL mode, has the player's
// instance with launch settings of its own (binary JSON).
TEST(ModrinthInstall, RunsAllStepsAndRegistersTheInstance) {
  ScratchDir dir;
  const fs::path root = dir / "ModrinthApp";
  const fs::path game = root / "profiles" / "ZiduravaduRER";
  // Only the root is made, since SQLite doesn't create missing folders for app.db. The profile
  // folder is left for the install to create.
  fs::create_directories(root);
  // Only memory.maximum may change; the Java path and extra arguments are there to show that the
  // player's other settings survive.
  const std::string overrides = R"({"java_path":"/opt/jdk21/bin/java","extra_launch_args":["-Dx=1"],)"
                                R"("memory":{"maximum":2048}})";
  using nlohmann::json;
  // The existing row's path equals the profile folder's name, and its content set starts as forge
  // 47 on 1.20.1, so each column checked later has to change. The overrides go in last because
  // they refer to the instance row, and through jsonb() so that they are stored as a blob.
  json made = zr::testing::sqlite_check(
      (root / "app.db").string(),
      json::array(
          {{{"exec",
             "PRAGMA journal_mode=WAL;"
             "CREATE TABLE instances (id TEXT PRIMARY KEY NOT NULL, path TEXT NOT NULL UNIQUE,"
             " applied_content_set_id TEXT, install_stage TEXT NOT NULL, launcher_feature_version TEXT"
             " NOT NULL, update_channel TEXT NOT NULL, name TEXT NOT NULL, icon_path TEXT, created INTEGER"
             " NOT NULL, modified INTEGER NOT NULL, last_played INTEGER, submitted_time_played INTEGER"
             " NOT NULL, recent_time_played INTEGER NOT NULL);"
             "CREATE TABLE instance_groups (id TEXT PRIMARY KEY);"
             "CREATE TABLE instance_links (instance_id TEXT PRIMARY KEY REFERENCES instances(id)"
             " ON DELETE CASCADE, link_kind TEXT NOT NULL);"
             "CREATE TABLE instance_launch_overrides (instance_id TEXT PRIMARY KEY REFERENCES"
             " instances(id) ON DELETE CASCADE, overrides BLOB NOT NULL);"
             "CREATE TABLE instance_content_sets (id TEXT PRIMARY KEY, instance_id TEXT NOT NULL"
             " REFERENCES instances(id) ON DELETE CASCADE, name TEXT NOT NULL, source_kind TEXT NOT NULL,"
             " status TEXT NOT NULL, game_version TEXT NOT NULL, protocol_version INTEGER, loader TEXT"
             " NOT NULL, loader_version TEXT, created INTEGER NOT NULL, modified INTEGER NOT NULL);"
             "INSERT INTO instances VALUES ('p1', 'ZiduravaduRER', 'c1', 'installed',"
             " 'migrated_launch_hooks', 'release', 'Mine', NULL, 1, 1, NULL, 0, 0);"
             "INSERT INTO instance_content_sets VALUES ('c1', 'p1', 'Default', 'local', 'available',"
             " '1.20.1', NULL, 'forge', '47', 1, 1);"}},
           zr::testing::sql("INSERT INTO instance_launch_overrides VALUES ('p1', jsonb(?))",
                            json::array({overrides}))}));
  ASSERT_TRUE(made.is_array());

  auto request = pack_install(game, records::LauncherKind::modrinth, make_archive(dir));
  // The folder holding app.db, two levels above the game folder; the Prism and MultiMC runs leave
  // it unset.
  request.settings.launcher_data_root = root.string();

  zr::testing::FakeHost host;
  auto result = engine::run_install_job(host, request, host::CancelToken(), real_step_services());
  ASSERT_TRUE(result.success) << result.message;

  // json() turns the binary value into text that can be parsed here, while typeof() tells how it
  // is really stored. Results are indexed by statement, then row, then column.
  json back = zr::testing::sqlite_check(
      (root / "app.db").string(),
      json::array(
          {zr::testing::sql(
               "SELECT json(overrides) AS o, typeof(overrides) AS t FROM instance_launch_overrides"),
           zr::testing::sql("SELECT loader, loader_version, game_version FROM instance_content_sets")}));
  ASSERT_TRUE(back.is_array());
  json expected = json::parse(overrides);
  // Built from the original text with just the memory changed from 2048 to 6144; comparing parsed
  // values makes key order irrelevant.
  expected["memory"] = {{"maximum", 6144}};
  EXPECT_EQ(json::parse(back[0][0]["o"].get<std::string>()), expected);
  EXPECT_EQ(back[0][0]["t"], "blob");
  // The whole result is compared, so the existing content set must have been updated in place: a
  // second row would fail too.
  EXPECT_EQ(
      back[1],
      (json::array({{{"loader", "neoforge"}, {"loader_version", "21.1.77"}, {"game_version", "1.21.1"}}})));
  EXPECT_EQ(read_file(game / "mods" / "example.jar"), "mod");
  EXPECT_TRUE(fs::is_regular_file(root / "app.db.ziduravadurer-backup"));
  EXPECT_TRUE(fs::exists(game / "servers.dat"));
}

}  // namespace
}  // namespace zr::app
