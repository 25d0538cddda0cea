/*
 * Turns an existing or absent instance.cfg and mmc-pack.json into texts that run NeoForge with the
 * chosen memory, then writes them. The pure functions build both texts from optional inputs, where
 * an empty optional means the file does not exist. configure_instance_launcher wraps them with the
 * file access: it reads both files, builds both texts, and only then writes. That order means a
 * file that can't be read or parsed stops the step before either one is changed.
 */
#include "installer/launchers/instance_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <vector>

#include "base/text.h"
#include "installer/launchers/config_writer.h"
#include "installer/launchers/file_read.h"
#include "installer/launchers/json_document.h"
#include "installer/launchers/messages.h"
#include "installer/run/run_context.h"
#include "installer/settings/file_ops.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

// The key views a string literal and the value is owned, so a copy of the array stays valid by
// itself.
struct ManagedKey {
  std::string_view key;
  std::string value;
};

// Minimum and maximum get the same number: 4096 gives MinMemAlloc=4096 and MaxMemAlloc=4096. The
// array order is also the order in which missing keys are appended.
std::array<ManagedKey, 4> managed_keys(std::uint32_t memory_mib) {
  std::string memory = std::to_string(memory_mib);
  return {{{"InstanceType", "OneSix"},
           {"OverrideMemory", "true"},
           {"MinMemAlloc", memory},
           {"MaxMemAlloc", memory}}};
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// line break adds no empty line, while an empty line in the middle is kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Only a "\r" that belongs to a "\r\n" pair is dropped; one that ends an unterminated last
    // line is content and stays.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The file's bytes as they are (the launchers do not insist on UTF-8), none
// when it is missing; any other read failure (a pipe or device in its place, a
// file past `max_bytes` included) stops the step with the file left.
Result<std::optional<std::string>> read_instance_file(const fs::path& path, std::size_t max_bytes) {
  std::string bytes;
  std::error_code err = read_file_bytes(path, bytes, max_bytes);
  if (!err) return std::optional<std::string>(std::move(bytes));
  // A missing file is a success with an empty optional, which the builders take as "start from
  // nothing".
  if (err == std::errc::no_such_file_or_directory) return std::optional<std::string>();
  return fail(fmt::format(fmt::runtime(msg::kReadFailed), fmt::arg("path", base::path_text(path)),
                          fmt::arg("err", base::os_error_text(err))));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Loader components: an instance runs exactly one of them. The mapping
// components serve only the Fabric and Quilt loaders.
constexpr std::string_view kNeoForgeUid = "net.neoforged";
constexpr std::array<std::string_view, 4> kOtherLoaderUids = {
    "net.minecraftforge", "net.fabricmc.fabric-loader", "org.quiltmc.quilt-loader", "com.mumfrey.liteloader"};
constexpr std::array<std::string_view, 2> kLoaderMappingUids = {"net.fabricmc.intermediary",
                                                                "org.quiltmc.hashed"};

// The view points into the component's own string, so it must not be used after the component is
// replaced or moved from. Components without a string uid give none and so match no loader.
std::optional<std::string_view> uid_of(const nlohmann::json& component) {
  if (!component.is_object()) return std::nullopt;
  auto it = component.find("uid");
  if (it == component.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

template <std::size_t N>
bool is_one_of(std::string_view uid, const std::array<std::string_view, N>& uids) {
  return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// Sets `version` (and a cached copy of it, which the launcher shows and
// trusts until it looks the component up again).
void set_component_version(nlohmann::json& component, std::string_view version) {
  component["version"] = version;
  if (component.contains("cachedVersion")) component["cachedVersion"] = version;
}

// NeoForge as the instance's one loader: the first NeoForge component gets the
// version; without one, NeoForge takes the place of the first other loader, or
// is appended. Every other loader component goes.
void set_neoforge_loader(nlohmann::json& components, std::string_view version) {
  // An index, not an optional: clang-tidy's optional-access analysis of these
  // loops ran for over ten minutes.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t keep = kNone;
  // This search covers the whole array before the next one starts, so a NeoForge entry late in the
  // list still wins over a Forge entry ahead of it.
  for (std::size_t i = 0; i < components.size() && keep == kNone; ++i) {
    if (uid_of(components[i]) == kNeoForgeUid) keep = i;
  }
  for (std::size_t i = 0; i < components.size() && keep == kNone; ++i) {
    auto uid = uid_of(components[i]);
    if (uid && is_one_of(*uid, kOtherLoaderUids)) {
      // The whole object is replaced rather than its uid edited, so the old loader's version,
      // cachedVersion and other fields do not carry over to NeoForge.
      components[i] = nlohmann::json{{"uid", kNeoForgeUid}};
      keep = i;
    }
  }
  if (keep == kNone) {
    components.push_back(nlohmann::json{{"uid", kNeoForgeUid}});
    keep = components.size() - 1;
  }
  // Runs before the filter below, because `keep` is an index into the array as it stands now.
  set_component_version(components[keep], version);

  nlohmann::json kept = nlohmann::json::array();
  // With net.minecraft, net.minecraftforge and net.fabricmc.intermediary as input, `keep` is 1 and
  // the result is net.minecraft, net.neoforged. Second NeoForge entries are dropped as well, and
  // components that are no loader keep their relative order.
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto uid = uid_of(components[i]);
    bool loader = uid && (*uid == kNeoForgeUid || is_one_of(*uid, kOtherLoaderUids) ||
                          is_one_of(*uid, kLoaderMappingUids));
    // `uid` views into the component, so the loader test has to be finished before the component
    // is moved out.
    if (i == keep || !loader) kept.push_back(std::move(components[i]));
  }
  components = std::move(kept);
}

// The folder an instance lives in: the game folder's parent, none for a root.
std::optional<fs::path> instance_dir_of(fs::path game_dir) {
  game_dir = game_dir.lexically_normal();
  // Normalizing keeps a trailing separator, and parent_path would then strip just that.
  // "/inst/minecraft/" is first cut to "/inst/minecraft", so the result is "/inst" and not the
  // game folder itself.
  if (!game_dir.has_filename() && game_dir.has_relative_path()) game_dir = game_dir.parent_path();
  if (!game_dir.has_relative_path()) return std::nullopt;
  return game_dir.parent_path();
}

// Works on the parsed tree, so fields it does not know survive. Without a current file it starts
// from an empty object and fills in formatVersion and components.
Result<std::string> configure_mmc_pack(const std::optional<std::string>& current,
                                       const records::NeoForgeTarget& target) {
  nlohmann::json pack = nlohmann::json::object();
  if (current) {
    auto parsed = parse_json_document(*current);
    if (!parsed) return fail(with_error(msg::kInvalidComponentJson, parsed.error()));
    pack = std::move(parsed).value();
    if (!pack.is_object()) return fail(std::string(msg::kManifestNotObject));
  }
  if (!pack.contains("formatVersion")) pack["formatVersion"] = 1;
  if (!pack.contains("components")) pack["components"] = nlohmann::json::array();
  nlohmann::json& components = pack["components"];
  // A components value of another type is refused rather than overwritten, since replacing it
  // would lose what the user's file holds.
  if (!components.is_array()) return fail(std::string(msg::kComponentsNotArray));

  // On a fresh pack this puts net.minecraft first and NeoForge after it; in an existing pack the
  // entry is updated where it stands.
  upsert_pack_component(components, "net.minecraft", target.minecraft_version, true);
  set_neoforge_loader(components, target.neoforge_version);

  auto text = pretty_json(pack);
  if (!text) return fail(with_error(msg::kComponentsSerializeFailed, text.error()));
  return std::move(text).value();
}

}  // namespace

std::string configure_instance_cfg(const std::optional<std::string>& current, std::uint32_t memory_mib) {
  const auto managed = managed_keys(memory_mib);
  // Returns a pointer into `managed`, which lives to the end of the function; null means the key
  // is not managed.
  auto managed_value = [&](std::string_view key) -> const std::string* {
    for (const auto& m : managed)
      if (m.key == key) return &m.value;
    return nullptr;
  };

  // A byte-order mark belongs to the file, not to its first key.
  std::string_view body = current ? std::string_view(*current) : std::string_view();
  const bool marked = body.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (marked) body.remove_prefix(kByteOrderMark.size());

  std::set<std::string, std::less<>> seen;
  std::vector<std::string> out;
  for (std::string_view line : split_lines(body)) {
    std::size_t eq = line.find('=');
    // Lines without "=", such as section headers, comments or blank lines, pass through unchanged.
    if (eq == std::string_view::npos) {
      out.emplace_back(line);
      continue;
    }
    std::string key = base::trim_copy(line.substr(0, eq));
    const std::string* value = managed_value(key);
    // Unmanaged keys are recorded too, because the check for "name" after the loop relies on it.
    // Their repeated lines are still kept; only repeats of managed keys are dropped.
    bool first = seen.insert(key).second;
    if (!value) {
      out.emplace_back(line);
    } else if (first) {
      // The line is rebuilt from the trimmed key, so " MinMemAlloc = 512" becomes
      // "MinMemAlloc=4096" when the memory is 4096.
      out.push_back(key + "=" + *value);
    }
  }
  // A name already in the file stays as it is, even an empty one. For a missing file the result is
  // this name line followed by the four managed keys.
  if (!seen.count("name")) out.push_back(std::string("name=") + std::string(msg::kDefaultInstanceName));
  for (const auto& m : managed)
    if (!seen.count(m.key)) out.push_back(std::string(m.key) + "=" + m.value);

  std::string text(marked ? kByteOrderMark : std::string_view());
  // Every line gets a "\n", including a last line that had none before.
  for (const auto& line : out) text.append(line).push_back('\n');
  return text;
}

Result<InstanceFiles> configure_prism_instance(const std::optional<std::string>& instance_cfg,
                                               const std::optional<std::string>& mmc_pack,
                                               const records::NeoForgeTarget& target,
                                               std::uint32_t memory_mib) {
  std::string cfg = configure_instance_cfg(instance_cfg, memory_mib);
  auto pack = configure_mmc_pack(mmc_pack, target);
  // A bad pack discards the finished cfg text too, so the caller gets both texts or neither.
  if (!pack) return std::move(pack).take_failure();
  return InstanceFiles{std::move(cfg), std::move(pack).value()};
}

void upsert_pack_component(nlohmann::json& components, std::string_view uid, std::string_view version,
                           bool important) {
  // Stops at the first match, so later components with the same uid are left alone. Entries that
  // are no object or have no string uid are skipped, not treated as errors.
  for (auto& component : components) {
    if (!component.is_object()) continue;
    auto it = component.find("uid");
    if (it == component.end() || !it->is_string() || it->get_ref<const std::string&>() != uid) continue;
    set_component_version(component, version);
    // The flag is only ever set; with `important` false an existing value stays.
    if (important) component["important"] = true;
    return;
  }
  nlohmann::json component = {{"uid", uid}, {"version", version}};
  if (important) component["important"] = true;
  components.push_back(std::move(component));
}

run::StepResult configure_instance_launcher(run::RunContext& ctx, const records::NeoForgeTarget& target) {
  const fs::path game_dir = ctx.game_dir();
  auto instance_dir = instance_dir_of(game_dir);
  if (!instance_dir) return run::RunError::failed(std::string(msg::kInstanceDirInvalid));

  const fs::path cfg_path = *instance_dir / "instance.cfg";
  const fs::path pack_path = *instance_dir / "mmc-pack.json";
  // Both reads come before the first write, each with the size limit of its kind of file.
  auto cfg = read_instance_file(cfg_path, kConfigFileLimit);
  if (!cfg) return run::RunError::failed(cfg.error());
  auto pack = read_instance_file(pack_path, kDocumentFileLimit);
  if (!pack) return run::RunError::failed(pack.error());
  auto files = configure_prism_instance(*cfg, *pack, target, ctx.inputs.settings.minecraft_memory_mib);
  if (!files) return run::RunError::failed(files.error());

  if (auto written = write_launcher_config(cfg_path, files->instance_cfg); !written) return written;
  if (auto written = write_launcher_config(pack_path, files->mmc_pack); !written) return written;

  // The game folder is made last, so it is not created when one of the writes fails.
  if (auto made = settings::ensure_dir(game_dir); !made) return run::RunError::failed(made.error());
  return {};
}

}  // namespace zr::launchers
