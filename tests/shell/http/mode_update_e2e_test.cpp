// A player's path through the loopback shell: install, play in modpack mode,
// switch to vanilla, then update (or reinstall, or uninstall and install
// again). Every file the player had must still exist somewhere in the game
// folder with its bytes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "installer/nbt/nbt_io.h"
#include "tests/shell/http/shell_client.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zr::testing::EventListener;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::Shell;
using zr::testing::write_file;

#ifndef _WIN32
// Not on Windows: the archives are made by zip.

// The online version file, served on loopback; the test changes its text.
class VersionServer {
 public:
  // Returns only once the server answers, so url() is usable and the first request cannot arrive
  // too early. The port is bound before the thread starts, which means port_ is already set when
  // anything reads it.
  VersionServer() {
    server_.Get("/version.txt", [this](const httplib::Request&, httplib::Response& res) {
      // Requests are handled on the server's own threads while the test may be in set(), so both
      // sides take mutex_.
      std::lock_guard lock(mutex_);
      res.set_content(version_ + "\n", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence a thread of its own.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~VersionServer() {
    // The order matters: stop() makes listen_after_bind return, and without it join() would wait
    // forever.
    server_.stop();
    thread_.join();
  }
  void set(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/version.txt"; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  // Starts at the version of the first pack, so the first install and a forced reinstall see an
  // online version equal to their archive.
  std::string version_ = "1.0.0";
  int port_ = 0;
  std::thread thread_;
};

// Packs an archive whose jar name and file contents carry the version: "2.0.0" gives
// mods/core-2.0.0.jar holding "mod 2.0.0". A test can therefore tell from the bytes which pack a
// file came from. Only options.txt is the same in both packs.
fs::path make_pack(const ScratchDir& dir, const std::string& version) {
  const fs::path pack = dir / ("pack-" + version);
  write_file(pack / "mods" / ("core-" + version + ".jar"), "mod " + version);
  write_file(pack / "config/pack.toml", "pack setting = " + version + "\n");
  write_file(pack / "options.txt", "renderDistance:12\n");
  const fs::path archive = dir / ("pack-" + version + ".zip");
  std::string out;
  // The second "sh" fills $0, so the pack folder is $1 and the archive $2. The cd makes the names
  // in the archive relative to the pack's root. The password must match archivePassword in SetUp.
  // The archive lies beside the pack folder, not in it, so zip does not pick up its own output.
  EXPECT_EQ(zr::testing::run_program({"sh", "-c", "cd \"$1\" && zip -q -r -P secret \"$2\" .", "sh",
                                      pack.string(), archive.string()},
                                     &out),
            0)
      << out;
  return archive;
}

// servers.dat with one more server, as the game writes it when the player adds one.
std::string with_added_server(const std::string& servers_dat) {
  // Decodes the file, appends one entry and encodes it again under the same root name. The input
  // must be NBT whose root compound has a "servers" list. Neither SetUp nor make_pack writes
  // servers.dat, so the caller depends on the install having made it.
  auto root = zr::nbt::read_nbt(servers_dat);
  EXPECT_TRUE(root.ok()) << root.error();
  // These pointers reach into root's own tree, so the push_back below changes what write_nbt
  // encodes.
  auto* compound = root->tag.get_if<zr::nbt::Compound>();
  auto* list = compound->find("servers")->get_if<zr::nbt::List>();
  zr::nbt::Compound server;
  server.set("name", zr::nbt::Tag::string("Friends"));
  server.set("ip", zr::nbt::Tag::string("friends.example:25565"));
  list->items.push_back(zr::nbt::Tag::compound(std::move(server)));
  auto bytes = zr::nbt::write_nbt(root->tag, root->name);
  EXPECT_TRUE(bytes.ok());
  return bytes.value();
}

// Every regular file under the game folder, by content.
std::multiset<std::string> contents_under(const fs::path& game) {
  // Paths are dropped on purpose: a file moved into a backup folder still counts as kept, while
  // one overwritten without a copy does not.
  std::multiset<std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    if (entry.is_regular_file()) all.insert(read_file(entry.path()));
  }
  return all;
}

// Holds one game folder, one running shell and one version server for a whole test, so consecutive
// runs act on the state the earlier ones left. Members are destroyed in reverse order, so the
// shell ends before the scratch folder object goes.
class PlayerFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_ / "game";
    write_file(game_ / "options.txt", "fov:70\n");  // a vanilla player's folder
    write_file(game_ / "saves/world/level.dat", "world");
    // The port stays 0 when the shell's first output line is not its listening line.
    ASSERT_GT(shell_.port(), 0);
    // Begins from the shell's own settings and overrides what the flow needs, so the remaining
    // fields keep valid values.
    settings_ = shell_.rpc("load_settings", json::object())["value"];
    settings_["minecraftDir"] = game_.string();
    settings_["launcherKind"] = "prism";
    settings_["launcherSelectionConfirmed"] = true;
    // The packs from make_pack contain no installer jar.
    settings_["installForge"] = false;
    settings_["archivePassword"] = "secret";
    settings_["remoteVersionUrl"] = versions_.url();
  }

  // Runs one action to its end and answers the command's reply. Settings are copied, so the
  // archive chosen for one run does not leak into the next.
  json run(const std::string& action, const fs::path& archive, bool force = false) {
    json settings = settings_;
    settings["localArchivePath"] = archive.string();
    // Must be connected before the command is posted, or early events, even "done", could be
    // missed and the wait below would not end.
    EventListener listener(shell_);
    json answer =
        shell_.rpc("run_install",
                   {{"request", {{"action", action}, {"settings", settings}, {"forceReinstall", force}}}});
    listener.wait_for_done();
    return answer;
  }

  json rpc(const std::string& cmd, const json& args) { return shell_.rpc(cmd, args); }

  ScratchDir dir_;
  fs::path game_;
  Shell shell_;
  VersionServer versions_;
  json settings_;
};

// What the player does after switching to vanilla. The version flag decides three things together:
// the archive, the online version and whether the install is forced.
struct Continuation {
  const char* name;
  bool uninstall_first;
  bool same_version;  // a forced reinstall of 1.0.0
};

// PlayerFlow already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class VanillaModeRun : public PlayerFlow, public ::testing::WithParamInterface<Continuation> {};

TEST_P(VanillaModeRun, KeepsEveryFileThePlayerHadInModpackMode) {
  const fs::path v1 = make_pack(dir_, "1.0.0");
  const fs::path v2 = make_pack(dir_, "2.0.0");
  json answer = run("install", v1);
  ASSERT_EQ(answer["value"]["success"], true) << answer.dump();

  // Played in modpack mode: a pack config edited, one written by a mod, the
  // options changed, a server added.
  write_file(game_ / "config/pack.toml", "pack setting = mine\n");
  // No pack contains this file, so it survives only if files unknown to the pack are kept too.
  write_file(game_ / "config/written-by-mod.json", "{\"seen\":true}");
  write_file(game_ / "options.txt", "fov:95\nrenderDistance:20\n");
  write_file(game_ / "servers.dat", with_added_server(read_file(game_ / "servers.dat")));
  // The bytes are taken before the switch and serve as the reference at the end. None of these
  // contents occurs in either pack, so a later match can only be the player's own file.
  const std::map<std::string, std::string> played = {
      {"config/pack.toml", read_file(game_ / "config/pack.toml")},
      {"config/written-by-mod.json", read_file(game_ / "config/written-by-mod.json")},
      {"options.txt", read_file(game_ / "options.txt")},
      {"servers.dat", read_file(game_ / "servers.dat")},
  };

  answer = rpc("switch_mode", {{"userSelectedDir", game_.string()}, {"targetMode", "vanilla"}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  // SetUp wrote this text before the install, so the switch has to bring back the vanilla copy,
  // not leave the modpack options of "fov:95".
  ASSERT_EQ(read_file(game_ / "options.txt"), "fov:70\n");
  // The vanilla player changes something too.
  write_file(game_ / "options.txt", "fov:80\n");
  // From here two different options.txt files must survive: "fov:80" from vanilla and "fov:95"
  // with renderDistance 20 from modpack mode.
  const std::string vanilla_options = read_file(game_ / "options.txt");

  if (GetParam().uninstall_first) {
    answer = run("uninstall", v1);
    ASSERT_EQ(answer["value"]["success"], true) << answer.dump();
  }
  // Changed only after a possible uninstall, which therefore still sees 1.0.0 online.
  if (!GetParam().same_version) versions_.set("2.0.0");
  // ForcedReinstall installs v1 again with force on; the other two cases install v2 without it.
  answer = run("install", GetParam().same_version ? v1 : v2, GetParam().same_version);
  ASSERT_EQ(answer["value"]["success"], true) << answer.dump();

  const auto all = contents_under(game_);
  for (const auto& [name, bytes] : played) {
    EXPECT_GE(all.count(bytes), 1u) << name << " is gone from the game folder";
  }
  EXPECT_GE(all.count(vanilla_options), 1u) << "the vanilla options are gone";
  // Unlike the files above, the world is checked by path: it has to stay where it was.
  EXPECT_EQ(read_file(game_ / "saves/world/level.dat"), "world");

  // The new snapshot holds the pack this run installed, in modpack mode.
  const std::string version = GetParam().same_version ? "1.0.0" : "2.0.0";
  const fs::path snapshot = game_ / ".ziduravadurer-backups/ziduravadurer-latest";
  // The same jar is expected in the snapshot and in the live folder; for Update both are
  // core-2.0.0.jar with "mod 2.0.0".
  EXPECT_EQ(read_file(snapshot / "mods" / ("core-" + version + ".jar")), "mod " + version);
  EXPECT_EQ(read_file(game_ / "mods" / ("core-" + version + ".jar")), "mod " + version);
  // The player was in vanilla mode before this install, so the install itself has to bring the
  // folder back to modpack mode.
  answer = rpc("get_mode_state", {{"userSelectedDir", game_.string()}});
  EXPECT_EQ(answer["value"]["isVanillaMode"], false) << answer.dump();
}

// The names become the last part of each test's name, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Continuations, VanillaModeRun,
                         ::testing::Values(Continuation{"Update", false, false},
                                           Continuation{"ForcedReinstall", false, true},
                                           Continuation{"UninstallThenInstall", true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

}  // namespace
