// A player's months with the program as a seeded random walk: installs and
// updates to releases whose folder sets differ, forced reinstalls, repeated
// installs that ask for confirmation, uninstalls, switches to vanilla and back,
// the player's own edits in between, and faults (a run cancelled at a step, the
// process killed at a point where it changes the disk, a full volume, a second
// program holding the folder). Every operation goes through the engine's real
// entry points with the real step services on real folders; after each one
// the walk checks that every byte the player wrote still exists, that the
// folders hold what the operation promises (the release, the snapshot switched
// to, the player's modpack-mode options and servers), that the mode reported
// matches the folder, and that no temporary, staging folder or copy of the
// pack's own files is left behind.
//
// CI runs a few fixed seeds; ZR_PLAYER_WALK_SEQUENCES=<n> runs n sequences
// (from ZR_PLAYER_WALK_FIRST_SEED, default 0) in one test.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/statvfs.h>

#include <optional>
#include <random>
#include <regex>

#include "installer/settings/install_lock.h"
#include "installer/settings/version_marker.h"
#include "tests/app/player_folder.h"
#include "tests/support/small_volume.h"

namespace zr::app {
namespace {

using namespace zr::app::testing;  // NOLINT(google-build-using-namespace): the folder helpers of this suite

// ---- the releases ----

struct Release {
  std::string version;
  Tree files;  // mods/..., config/..., options.txt
  fs::path zip;
};

// Four releases with different folder sets; a library jar and a texture
// pack stay the same across some of them, byte for byte.
std::vector<Release> make_releases(const fs::path& dir) {
  std::vector<Release> releases = {
      {"1.0.0",
       {{"mods/common-lib.jar", "shared common-lib 1"},
        {"mods/alpha.jar", "release 1.0.0 alpha"},
        {"config/pack.toml", "release 1.0.0 pack.toml"},
        {"config/alpha/alpha.cfg", "release 1.0.0 alpha.cfg"},
        {"resourcepacks/textures.zip", "shared textures 1"},
        {"options.txt", "release 1.0.0 options"}},
       {}},
      {"2.0.0",
       {{"mods/common-lib.jar", "shared common-lib 1"},
        {"mods/beta.jar", "release 2.0.0 beta"},
        {"config/pack.toml", "release 2.0.0 pack.toml"},
        {"kubejs/scripts/start.js", "release 2.0.0 start.js"},
        {"resourcepacks/textures.zip", "shared textures 1"}},
       {}},
      {"2.1.0",
       {{"mods/common-lib.jar", "shared common-lib 2"},
        {"mods/beta.jar", "release 2.1.0 beta"},
        {"mods/gamma.jar", "release 2.1.0 gamma"},
        {"config/pack.toml", "release 2.1.0 pack.toml"},
        {"emotes/wave.json", "release 2.1.0 wave"},
        {"shaderpacks/soft.zip", "release 2.1.0 soft shaders"},
        {"options.txt", "release 2.1.0 options"}},
       {}},
      {"3.0.0",
       {{"mods/delta.jar", "release 3.0.0 delta"}, {"config/delta.toml", "release 3.0.0 delta.toml"}},
       {}},
  };
  for (auto& release : releases) release.zip = make_zip(dir, "pack-" + release.version, release.files);
  return releases;
}

// ---- running one operation, with or without a fault ----

enum class OpKind { install, install_unforced, uninstall, to_vanilla, to_modpack, edit };
enum class Fault { none, kill, cancel, full_disk, second_program };

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::none:
      return "none";
    case Fault::kill:
      return "kill";
    case Fault::cancel:
      return "cancel";
    case Fault::full_disk:
      return "full disk";
    case Fault::second_program:
      return "second program";
  }
  return "?";
}

struct Outcome {
  bool killed = false;
  std::string failure;  // empty on success
};

class PlayerWalk {
 public:
  PlayerWalk(unsigned seed, const fs::path& scratch, const std::vector<Release>& releases, bool small_volume)
      : rng_(seed), seed_(seed), scratch_(scratch), releases_(releases) {
    game_ = scratch_ / "volume" / "game";
    if (small_volume) volume_.emplace(scratch_ / "volume", std::uint64_t{24} << 20);
    has_volume_ = volume_ && volume_->ok();
    fs::create_directories(game_);
    start_folder();
  }

  struct Figures {
    long operations = 0;
    long faults = 0;
    std::map<std::string, long> by_fault;
    long checks = 0;
  };

  Figures run(int operations) {
    for (int i = 0; i < operations && !::testing::Test::HasFatalFailure(); ++i) step(i);
    return figures_;
  }

 private:
  // ---- the folder the walk starts from ----
  void start_folder() {
    switch (pick(3)) {
      case 0:  // a fresh official-launcher folder: none of the game's files yet
        break;
      case 1:  // a vanilla player's folder with mods of their own
        player_write("mods/own-mod.jar");
        player_write("config/own.cfg");
        player_write("options.txt");
        player_add_server();
        player_write("saves/World/level.dat");
        break;
      default:  // a plain game folder: options and a world
        player_write("options.txt");
        player_write("saves/World/level.dat");
        break;
    }
    state_ = Mode::fresh;
  }

  enum class Mode { fresh, modpack, vanilla, unknown };

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // ---- the player's edits ----

  std::string next_content(const std::string& what) {
    return "player " + std::to_string(seed_) + "#" + std::to_string(++counter_) + " " + what;
  }

  // The content now at `rel` is the player's to replace: it is no longer theirs to keep.
  void forget_current(const std::string& rel) {
    std::error_code ec;
    const auto path = game_ / rel;
    if (fs::is_regular_file(fs::symlink_status(path, ec))) required_.erase(read_file(path));
  }

  void player_write(const std::string& rel) {
    forget_current(rel);
    const std::string content = next_content(rel);
    write_file(game_ / rel, content);
    required_.insert(content);
  }

  void player_add_server() {
    const auto path = game_ / "servers.dat";
    std::error_code ec;
    const std::string old = fs::is_regular_file(path, ec) ? read_file(path) : std::string();
    forget_current("servers.dat");
    const std::string bytes =
        with_server(old, "player-" + std::to_string(seed_) + "-" + std::to_string(++counter_));
    write_file(path, bytes);
    required_.insert(bytes);
  }

  void player_edit() {
    switch (pick(7)) {
      case 0:
        player_write("mods/player-" + std::to_string(counter_ + 1) + ".jar");
        break;
      case 1: {
        // Edit one of the config files there (the pack's or the player's), or add one.
        const auto config = pack_folders_tree(game_);
        std::vector<std::string> configs;
        for (const auto& [path, content] : config)
          if (path.rfind("config/", 0) == 0) configs.push_back(path);
        if (configs.empty() || pick(3) == 0) {
          player_write("config/player-" + std::to_string(counter_ + 1) + ".cfg");
        } else {
          player_write(configs[static_cast<std::size_t>(pick(static_cast<int>(configs.size())))]);
        }
        break;
      }
      case 2:
        player_write("options.txt");
        break;
      case 3:
        player_add_server();
        break;
      case 4: {
        // Delete one of the player's own files from the pack folders.
        std::vector<std::string> own;
        for (const auto& [path, content] : pack_folders_tree(game_))
          if (required_.count(content)) own.push_back(path);
        if (own.empty()) return player_write("resourcepacks/player-" + std::to_string(counter_ + 1) + ".zip");
        const auto victim = own[static_cast<std::size_t>(pick(static_cast<int>(own.size())))];
        forget_current(victim);
        fs::remove(game_ / victim);
        break;
      }
      case 5:
        player_write("saves/World/level.dat");
        break;
      default:
        player_write("resourcepacks/player-" + std::to_string(counter_ + 1) + ".zip");
        break;
    }
  }

  // ---- the program's operations ----

  std::string run_engine(OpKind kind, const Release& release, int cancel_at_step) const {
    switch (kind) {
      case OpKind::to_vanilla:
        return switch_to(game_, "vanilla");
      case OpKind::to_modpack:
        return switch_to(game_, "ziduravadurer");
      case OpKind::uninstall:
        return run_job(records::InstallAction::uninstall, game_, release.zip, release.version, true,
                       cancel_at_step);
      default:
        return run_job(records::InstallAction::install, game_, release.zip, release.version,
                       kind != OpKind::install_unforced, cancel_at_step);
    }
  }

  Outcome run_killed(OpKind kind, const Release& release, long kill_at) {
    const Cut cut = run_cut(
        scratch_, [&] { return run_engine(kind, release, 0); }, kill_at);
    if (cut.killed) return {true, "killed"};
    max_points_[kind] = std::max(max_points_[kind], cut.points);
    return {false, cut.failure};
  }

  // A second process that holds the folder's lock until it is ended.
  pid_t start_lock_holder() {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      auto lock = settings::acquire_install_lock(game_);
      const char byte = lock.ok() && lock.value() ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 'y') << "the second program could not take the lock";
    return pid;
  }

  std::uint64_t available_bytes() const {
    struct statvfs info {};
    if (::statvfs(game_.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

  // Leaves `leave` bytes free on the small volume.
  void fill_leaving(std::uint64_t leave) {
    const std::uint64_t free_now = available_bytes();
    if (free_now <= leave) return;
    std::ofstream out(scratch_ / "volume" / "filler", std::ios::binary);
    const std::string block(std::size_t{64} * 1024, 'f');
    std::uint64_t left = free_now - leave;
    while (left >= block.size() && out) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      left -= block.size();
    }
    if (left > 0) out.write(block.data(), static_cast<std::streamsize>(left));
  }

  // ---- one step of the walk ----

  void step(int index) {
    OpKind kind;
    const int roll = pick(100);
    if (roll < 30) {
      kind = OpKind::edit;
    } else if (roll < 56) {
      kind = OpKind::install;
    } else if (roll < 60) {
      kind = OpKind::install_unforced;
    } else if (roll < 68) {
      kind = OpKind::uninstall;
    } else if (roll < 84) {
      kind = OpKind::to_vanilla;
    } else {
      kind = OpKind::to_modpack;
    }
    if (kind == OpKind::edit) {
      player_edit();
      ++figures_.operations;
      check_common("player edit", false);
      return;
    }
    const std::size_t release_index =
        kind == OpKind::install && pick(4) == 0 && installed_release_
            ? *installed_release_
            : static_cast<std::size_t>(pick(static_cast<int>(releases_.size())));
    const Release& release = releases_[release_index];
    Fault fault = Fault::none;
    const int f = pick(100);
    if (f < 16) {
      fault = Fault::kill;
    } else if (f < 24 && (kind == OpKind::install || kind == OpKind::uninstall)) {
      fault = Fault::cancel;
    } else if (f < 31 && has_volume_ && kind != OpKind::install_unforced) {
      fault = Fault::full_disk;
    } else if (f < 35) {
      fault = Fault::second_program;
    }
    const std::string what =
        std::string(op_name(kind)) + " " +
        (kind == OpKind::install || kind == OpKind::install_unforced ? release.version : "") +
        " (fault: " + fault_name(fault) + ", step " + std::to_string(index) + ")";
    SCOPED_TRACE("seed " + std::to_string(seed_) + ": " + what);
    trace_.push_back(what);

    const Before before = observe();
    Outcome outcome;
    switch (fault) {
      case Fault::none:
        outcome.failure = run_engine(kind, release, 0);
        break;
      case Fault::kill: {
        const long points = std::max<long>(max_points_[kind], 8);
        outcome = run_killed(kind, release, 1 + pick(static_cast<int>(points)));
        break;
      }
      case Fault::cancel:
        outcome.failure = run_engine(kind, release, 1 + pick(kind == OpKind::install ? 9 : 5));
        break;
      case Fault::full_disk: {
        // Somewhere between nothing and what the run needs, pack and snapshots.
        fill_leaving(static_cast<std::uint64_t>(pick(256 * 1024)));
        outcome.failure = run_engine(kind, release, 0);
        fs::remove(scratch_ / "volume" / "filler");
        break;
      }
      case Fault::second_program: {
        const pid_t holder = start_lock_holder();
        outcome.failure = run_engine(kind, release, 0);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        // Refused for the lock, or (a folder no install has set up yet) for being no game folder.
        const bool no_game_folder =
            !installed_ever_ &&
            outcome.failure.rfind("Select the folder that contains Minecraft files", 0) == 0;
        EXPECT_TRUE(no_game_folder || outcome.failure.find("Another operation") != std::string::npos)
            << outcome.failure;
        EXPECT_EQ(whole_tree(game_), before.whole) << "a refused operation changed the folder";
        break;
      }
    }
    ++figures_.operations;
    if (fault != Fault::none) {
      ++figures_.faults;
      ++figures_.by_fault[fault_name(fault)];
    }
    after(kind, release_index, fault, outcome, before);
  }

  static const char* op_name(OpKind kind) {
    switch (kind) {
      case OpKind::install:
        return "install";
      case OpKind::install_unforced:
        return "install without force";
      case OpKind::uninstall:
        return "uninstall";
      case OpKind::to_vanilla:
        return "switch to vanilla";
      case OpKind::to_modpack:
        return "switch to modpack";
      case OpKind::edit:
        return "player edit";
    }
    return "?";
  }

  struct Before {
    Mode mode;
    Tree managed;
    Tree vanilla;
    Tree modded;
    bool had_vanilla = false;
    bool had_modded = false;
    Tree whole;
    std::string version;
  };

  fs::path vanilla_dir() const { return game_ / ".ziduravadurer-backups" / "vanilla-latest"; }
  fs::path modded_dir() const { return game_ / ".ziduravadurer-backups" / "ziduravadurer-latest"; }

  Before observe() const {
    return {state_,
            managed_tree(game_),
            managed_tree(vanilla_dir()),
            managed_tree(modded_dir()),
            fs::is_directory(vanilla_dir()),
            fs::is_directory(modded_dir()),
            whole_tree(game_),
            settings::read_installed_version(game_)};
  }

  static std::string text_of(const Tree& tree, const std::string& key) {
    auto it = tree.find(key);
    return it == tree.end() ? std::string() : it->second;
  }

  void after(OpKind kind, std::size_t release_index, Fault fault, const Outcome& outcome,
             const Before& before) {
    const Release& release = releases_[release_index];
    const bool ok = !outcome.killed && outcome.failure.empty();
    const bool is_switch = kind == OpKind::to_vanilla || kind == OpKind::to_modpack;
    if (fault == Fault::none) {
      // Without a fault every run succeeds; a switch may only refuse a snapshot no install made yet.
      if (kind == OpKind::install_unforced) {
        if (!ok && before.version == release.version) {
          EXPECT_EQ(outcome.failure, "Local version matches online version. Reinstall anyway?");
        } else if (!ok) {
          ADD_FAILURE() << "unforced install failed: " << outcome.failure;
        }
      } else if (is_switch && !ok && !installed_ever_) {
        // Before any install a folder without the game's files is no game folder yet.
        EXPECT_TRUE(outcome.failure == "No Vanilla snapshot found yet. Run Setup once first." ||
                    outcome.failure == "No Veldrastan snapshot found yet. Complete Setup once first." ||
                    outcome.failure.rfind("Select the folder that contains Minecraft files", 0) == 0)
            << outcome.failure;
      } else {
        EXPECT_TRUE(ok) << "failed: " << outcome.failure;
      }
    }
    if (ok) {
      expect_done(kind, release, before);
      if (kind == OpKind::install || kind == OpKind::install_unforced) {
        installed_ever_ = true;
        installed_release_ = release_index;
        state_ = Mode::modpack;
      } else if (kind == OpKind::uninstall) {
        state_ = Mode::unknown;
      } else {
        state_ = kind == OpKind::to_vanilla ? Mode::vanilla : Mode::modpack;
      }
    } else if (whole_tree(game_) != before.whole) {
      // A cut, cancelled or failed run may have changed the folder: only
      // the promises that hold after any history are checked until the
      // next operation that succeeds.
      state_ = Mode::unknown;
      installed_release_.reset();
    }
    check_common(std::string(op_name(kind)) + (ok ? " succeeded" : " ended: " + outcome.failure),
                 ok && kind != OpKind::edit);
  }

  // What a successful operation promises.
  void expect_done(OpKind kind, const Release& release, const Before& before) {
    const Tree now = managed_tree(game_);
    if (kind == OpKind::install || kind == OpKind::install_unforced) {
      Tree expected_pack;
      for (const auto& [path, content] : release.files)
        if (path != "options.txt") expected_pack[path] = content;
      EXPECT_EQ(pack_folders_tree(game_), expected_pack) << "the pack folders are not the release";
      // What an update from modpack mode leaves: the modpack-mode options
      // and servers, the pack's options over them when it has its own.
      const Tree* modpack_side = nullptr;
      if (before.mode == Mode::modpack || before.mode == Mode::fresh) modpack_side = &before.managed;
      if (before.mode == Mode::vanilla && before.had_modded) modpack_side = &before.modded;
      const std::string pack_options = text_of(release.files, "options.txt");
      if (!pack_options.empty()) {
        EXPECT_EQ(text_of(now, "options.txt"), pack_options);
      } else if (modpack_side) {
        EXPECT_EQ(text_of(now, "options.txt"), text_of(*modpack_side, "options.txt"))
            << "the options are not the modpack mode's";
      }
      if (modpack_side) {
        auto expected = server_names(text_of(*modpack_side, "servers.dat"));
        expected.insert("ZiduravaduRER");
        EXPECT_EQ(server_names(text_of(now, "servers.dat")), expected)
            << "the server list is not the modpack mode's";
      }
      EXPECT_EQ(settings::read_installed_version(game_), release.version);
      auto state = engine::read_mode_state(game_.string());
      ASSERT_TRUE(state.ok()) << state.error();
      EXPECT_FALSE(state->is_vanilla_mode);
      EXPECT_TRUE(state->has_vanilla_snapshot) << "no vanilla snapshot after a successful install";
      EXPECT_TRUE(state->has_ziduravadurer_snapshot);
      EXPECT_EQ(managed_tree(modded_dir()), now) << "the modpack snapshot is not what the install left";
      EXPECT_FALSE(fs::exists(game_ / "ziduravadurer_progress.json"));
    } else if (kind == OpKind::uninstall) {
      EXPECT_EQ(pack_folders_tree(game_), Tree()) << "the pack folders are still there";
      EXPECT_FALSE(fs::exists(game_ / "veldrastanversion.qzv"));
    } else {
      const bool to_vanilla = kind == OpKind::to_vanilla;
      // A folder already in the target mode is left as it is (the walk may
      // not know it is: a run killed after its marker was written).
      auto state = engine::read_mode_state(game_.string());
      ASSERT_TRUE(state.ok()) << state.error();
      EXPECT_EQ(state->is_vanilla_mode, to_vanilla);
      const bool known_there =
          (to_vanilla && before.mode == Mode::vanilla) || (!to_vanilla && before.mode == Mode::modpack);
      if (known_there || (before.mode == Mode::unknown && now == before.managed)) {
        EXPECT_EQ(now, before.managed) << "a switch to the mode the folder is in changed it";
        return;
      }
      EXPECT_EQ(now, to_vanilla ? before.vanilla : before.modded)
          << "the folder is not the snapshot switched to";
      if (before.mode == Mode::modpack || before.mode == Mode::vanilla) {
        EXPECT_EQ(managed_tree(to_vanilla ? modded_dir() : vanilla_dir()), before.managed)
            << "the snapshot of the mode left is not what the folder held";
      }
    }
  }

  // What holds after every operation, whatever happened.
  void check_common(const std::string& what, bool clean_run) {
    SCOPED_TRACE("after " + what);
    ++figures_.checks;
    // Every byte the player wrote.
    std::multiset<std::string> contents;
    {
      Tree all;
      add_files(game_, game_, all);
      for (const auto& [path, content] : all) contents.insert(content);
    }
    for (const auto& content : required_) {
      EXPECT_TRUE(contents.count(content)) << "lost: " << content << "\n" << history();
    }
    // The mode reported, for a folder the program has set up.
    auto state = engine::read_mode_state(game_.string());
    if (installed_ever_) {
      ASSERT_TRUE(state.ok()) << state.error() << "\n" << history();
    }
    if (state.ok() && state->is_vanilla_mode) {
      for (const auto& [path, content] : managed_tree(game_)) {
        EXPECT_FALSE(is_release_content(content))
            << "vanilla mode reported while the folder holds the pack's " << path << "\n"
            << history();
      }
    }
    if (!clean_run) return;
    // Nothing of a run left behind once one has succeeded.
    static const std::regex kTemporary(R"(.*\.[0-9a-f]{5,}\.tmp$)");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(game_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      EXPECT_FALSE(std::regex_match(name, kTemporary)) << "left over: " << it->path() << "\n" << history();
      EXPECT_NE(name.rfind(".swap-stage-", 0), 0u) << "left over: " << it->path();
    }
    EXPECT_FALSE(fs::exists(game_ / "ziduravadurer_install.lock"));
    // No copy of the pack's own files kept for nothing: only the game
    // folder and the modpack snapshot hold them.
    Tree all;
    add_files(game_, game_, all);
    for (const auto& [path, content] : all) {
      if (!is_release_content(content)) continue;
      const bool in_place = std::any_of(kPackFolders.begin(), kPackFolders.end(),
                                        [&](const std::string& f) { return path.rfind(f + "/", 0) == 0; }) ||
                            path == "options.txt" ||
                            path.rfind(".ziduravadurer-backups/ziduravadurer-latest/", 0) == 0;
      EXPECT_TRUE(in_place) << "a copy of the pack's " << content << " kept at " << path << "\n" << history();
    }
  }

  std::string history() const {
    std::string text = "history of seed " + std::to_string(seed_) + ":";
    for (const auto& line : trace_) text += "\n  " + line;
    return text;
  }

  std::mt19937 rng_;
  unsigned seed_;
  fs::path scratch_;
  const std::vector<Release>& releases_;
  std::optional<zr::testing::SmallVolume> volume_;
  bool has_volume_ = false;
  fs::path game_;
  Mode state_ = Mode::fresh;
  bool installed_ever_ = false;
  std::optional<std::size_t> installed_release_;
  std::set<std::string> required_;
  int counter_ = 0;
  std::map<OpKind, long> max_points_;
  std::vector<std::string> trace_;
  Figures figures_;
};

void walk(unsigned first_seed, int sequences) {
  zr::testing::ScratchDir scratch;
  const auto releases = make_releases(scratch / "releases");
  PlayerWalk::Figures total;
  long sequence_count = 0;
  for (int i = 0; i < sequences && !::testing::Test::HasFatalFailure(); ++i) {
    const unsigned seed = first_seed + static_cast<unsigned>(i);
    const fs::path dir = scratch / ("walk-" + std::to_string(seed));
    fs::create_directories(dir);
    PlayerWalk::Figures figures;
    {
      PlayerWalk walk(seed, dir, releases, ::geteuid() == 0);
      figures = walk.run(10 + static_cast<int>(seed % 21));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    ++sequence_count;
    total.operations += figures.operations;
    total.faults += figures.faults;
    total.checks += figures.checks;
    for (const auto& [name, n] : figures.by_fault) total.by_fault[name] += n;
  }
  std::string faults;
  for (const auto& [name, n] : total.by_fault) faults += " " + name + " " + std::to_string(n) + ",";
  std::printf(
      "[ figures ] player walk from seed %u: %ld sequences, %ld operations, %ld faults (%s ), %ld checks\n",
      first_seed, sequence_count, total.operations, total.faults, faults.c_str(), total.checks);
}

// Fixed seeds, in two halves that run side by side.
TEST(PlayerWalkTest, FixedSeedsFirstHalf) { walk(1, 12); }
TEST(PlayerWalkTest, FixedSeedsSecondHalf) { walk(13, 12); }

// More on demand: ZR_PLAYER_WALK_SEQUENCES=343 ctest -R PlayerWalkTest.OnDemand
TEST(PlayerWalkTest, OnDemand) {
  const int sequences = env_int("ZR_PLAYER_WALK_SEQUENCES", 0);
  if (sequences <= 0) GTEST_SKIP() << "set ZR_PLAYER_WALK_SEQUENCES to run more sequences";
  walk(static_cast<unsigned>(env_int("ZR_PLAYER_WALK_FIRST_SEED", 1000)), sequences);
}

}  // namespace
}  // namespace zr::app

#endif  // _WIN32
