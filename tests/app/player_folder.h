#pragma once
// A player's game folder as the program's own tests see it: trees of files by
// content, server lists, modpack releases made as real zip archives, and the
// program's operations through the engine's real entry points with the real
// step services (the online version is the release's own).
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/services.h"
#include "installer/engine/mode_switch.h"
#include "installer/engine/run_job.h"
#include "installer/nbt/nbt_io.h"
#include "platform/fault_point.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"

namespace zr::app::testing {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::write_file;

// ---- trees of files, by content ----

using Tree = std::map<std::string, std::string>;  // path relative to a root -> content

inline const std::vector<std::string> kPackFolders = {"mods",   "resourcepacks", "shaderpacks",
                                                      "config", "emotes",        "kubejs"};
inline const std::vector<std::string> kManagedFiles = {"options.txt",           "servers.dat",
                                                       "veldrastanversion.qzv", "tolvarsmpversion.qzpk",
                                                       "morwenversion.qzpk",    "sablinversion.qzpk"};

inline void add_files(const fs::path& root, const fs::path& dir, Tree& out) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(dir, ec))) {
    out[dir.lexically_relative(root).generic_string()] = read_file(dir);
    return;
  }
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file())
      out[it->path().lexically_relative(root).generic_string()] = read_file(it->path());
  }
}

// The managed entries of a game folder or snapshot.
inline Tree managed_tree(const fs::path& dir) {
  Tree tree;
  for (const auto& name : kPackFolders) add_files(dir, dir / name, tree);
  for (const auto& name : kManagedFiles) add_files(dir, dir / name, tree);
  return tree;
}

inline Tree pack_folders_tree(const fs::path& dir) {
  Tree tree;
  for (const auto& name : kPackFolders) add_files(dir, dir / name, tree);
  return tree;
}

// Everything under the game folder but the program's run logs.
inline Tree whole_tree(const fs::path& game) {
  Tree tree;
  add_files(game, game, tree);
  // The run log, the resume record and a killed run's lock file are the
  // program's bookkeeping, not the folder's content.
  for (auto it = tree.begin(); it != tree.end();) {
    const bool bookkeeping = it->first.rfind("ziduravadurer_logs/", 0) == 0 ||
                             it->first == "ziduravadurer_progress.json" ||
                             it->first == "ziduravadurer_install.lock";
    it = bookkeeping ? tree.erase(it) : std::next(it);
  }
  return tree;
}

inline bool is_release_content(const std::string& content) {
  return content.rfind("release ", 0) == 0 || content.rfind("shared ", 0) == 0;
}

inline std::set<std::string> server_names(const std::string& bytes) {
  std::set<std::string> names;
  if (bytes.empty()) return names;
  auto root = nbt::read_nbt(bytes);
  if (!root) return {"<unreadable servers.dat>"};
  const auto* compound = root->tag.get_if<nbt::Compound>();
  const auto* servers = compound ? compound->find("servers") : nullptr;
  const auto* list = servers ? servers->get_if<nbt::List>() : nullptr;
  if (!list) return names;
  for (const auto& item : list->items) {
    const auto* entry = item.get_if<nbt::Compound>();
    const auto* name = entry ? entry->find("name") : nullptr;
    if (name && name->get_if<std::string>()) names.insert(*name->get_if<std::string>());
  }
  return names;
}

inline std::string with_server(const std::string& bytes, const std::string& name) {
  nbt::Tag root = nbt::Tag::compound();
  std::string root_name;
  if (!bytes.empty()) {
    auto read = nbt::read_nbt(bytes);
    if (read) {
      root = std::move(read->tag);
      root_name = read->name;
    }
  }
  auto* compound = root.get_if<nbt::Compound>();
  if (!compound->find("servers") || !compound->find("servers")->get_if<nbt::List>())
    compound->set("servers", nbt::Tag::list(nbt::List(nbt::TagType::compound, {})));
  auto* list = compound->find("servers")->get_if<nbt::List>();
  list->element_type = nbt::TagType::compound;
  nbt::Compound server;
  server.set("name", nbt::Tag::string(name));
  server.set("ip", nbt::Tag::string(name + ".example:25565"));
  list->items.push_back(nbt::Tag::compound(std::move(server)));
  auto written = nbt::write_nbt(root, root_name);
  return written.ok() ? written.value() : std::string();
}

// The release as a zip archive made by zip.
// `store`: without compression (large generated packs).
inline fs::path make_zip(const fs::path& dir, const std::string& name, const Tree& files,
                         bool store = false) {
  const fs::path tree = dir / ("tree-" + name);
  for (const auto& [path, content] : files) write_file(tree / path, content);
  const fs::path zip = dir / (name + ".zip");
  std::string out;
  EXPECT_EQ(zr::testing::run_program({"sh", "-c", "cd \"$1\" && zip -q -r $3 \"$2\" .", "sh", tree.string(),
                                      zip.string(), store ? "-0" : "-6"},
                                     &out),
            0)
      << out;
  return zip;
}

// A host that marks each step's start as a point where a kill may cut the
// run, and sets the run's cancel flag when the chosen step begins.
class StepHost : public zr::testing::FakeHost {
 public:
  int cancel_at_step = 0;
  host::CancelToken token;
  void emit(std::string_view, std::string payload) override {
    if (payload.find("\"kind\":\"step\"") == std::string::npos) return;
    platform::fault_point("step begins");
    if (cancel_at_step == 0) return;
    auto event = nlohmann::json::parse(payload, nullptr, false);
    if (event.is_object() && event.value("stepIndex", 0) == cancel_at_step) token.cancel();
  }
};

inline records::InstallRequest player_request(records::InstallAction action, const fs::path& game,
                                              const fs::path& zip, bool force) {
  records::InstallRequest r;
  r.action = action;
  r.settings.minecraft_dir = game.string();
  r.settings.local_archive_path = zip.string();
  r.settings.archive_password = "unused";
  r.settings.install_forge = false;
  r.settings.launcher_kind = records::LauncherKind::prism;
  r.settings.launcher_selection_confirmed = true;
  r.force_reinstall = force;
  return r;
}

// An install (or uninstall) of `zip` as release `version`: "" on success, else the answer's message.
inline std::string run_job(records::InstallAction action, const fs::path& game, const fs::path& zip,
                           const std::string& version, bool force = true, int cancel_at_step = 0) {
  StepHost host;
  host.cancel_at_step = cancel_at_step;
  run::StepServices services = real_step_services();
  services.fetch_online_version = [version](const records::InstallerSettings&) {
    return run::OnlineVersionResult{version, std::nullopt};
  };
  auto result = engine::run_install_job(host, player_request(action, game, zip, force), host.token, services);
  if (result.success) return "";
  return result.message.empty() ? "failed without a message" : result.message;
}

inline std::string install(const fs::path& game, const fs::path& zip, const std::string& version) {
  return run_job(records::InstallAction::install, game, zip, version);
}

inline std::string uninstall(const fs::path& game) {
  return run_job(records::InstallAction::uninstall, game, fs::path(), "");
}

// A whole number from the environment, or the fallback when it is unset.
inline int env_int(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

inline std::string switch_to(const fs::path& game, const std::string& word) {
  auto switched = engine::perform_mode_switch(game.string(), word);
  return switched.ok() ? std::string() : switched.error();
}

// ---- cutting an operation off: a child process killed at a point ----

inline long& kill_at_point() {
  static long value = 0;
  return value;
}
inline long& points_passed() {
  static long value = 0;
  return value;
}
inline std::string& kill_at_name() {
  static std::string value;
  return value;
}

inline void count_point(const char* where) {
  ++points_passed();
  if (!kill_at_name().empty() ? kill_at_name() == where : points_passed() == kill_at_point())
    ::raise(SIGKILL);
}

struct Cut {
  bool killed = false;
  long points = 0;      // points passed, when it ran to its end
  std::string failure;  // its answer, when it ran to its end
};

// Runs `op` in a child killed at its `kill_at`-th point, or at the first point
// named `name` when one is given.
inline Cut run_cut(const fs::path& scratch, const std::function<std::string()>& op, long kill_at,
                   const std::string& name = "") {
  const fs::path answer = scratch / "cut-answer";
  std::error_code ec;
  fs::remove(answer, ec);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    kill_at_point() = kill_at;
    kill_at_name() = name;
    points_passed() = 0;
    platform::set_fault_hook(count_point);
    const std::string failure = op();
    std::ofstream(answer) << points_passed() << "\n" << failure;
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {true, 0, ""};
  std::ifstream in(answer);
  Cut cut;
  in >> cut.points;
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!rest.empty() && rest[0] == '\n') rest.erase(0, 1);
  cut.failure = rest;
  return cut;
}

}  // namespace zr::app::testing
