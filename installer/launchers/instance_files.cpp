#include "installer/launchers/instance_files.h"

#include <fmt/format.h>

#include <array>
#include <set>
#include <vector>

#include "installer/run/run_context.h"
#include "installer/launchers/config_writer.h"
#include "installer/launchers/file_read.h"
#include "installer/launchers/json_document.h"
#include "installer/launchers/messages.h"
#include "installer/settings/file_ops.h"
#include "installer/text/text.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

struct ManagedKey {
  std::string_view key;
  std::string value;
};

std::array<ManagedKey, 4> managed_keys(std::uint32_t memory_mib) {
  std::string memory = std::to_string(memory_mib);
  return {{{"InstanceType", "OneSix"},
           {"OverrideMemory", "true"},
           {"MinMemAlloc", memory},
           {"MaxMemAlloc", memory}}};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// A file that is missing, unreadable or not UTF-8 counts as absent.
std::optional<std::string> read_utf8_file(const fs::path& path) {
  std::string bytes;
  if (read_file_bytes(path, bytes) || lossy_utf8(bytes) != bytes) return std::nullopt;
  return bytes;
}

// The folder an instance lives in: the game folder's parent, none for a root.
std::optional<fs::path> instance_dir_of(fs::path game_dir) {
  game_dir = game_dir.lexically_normal();
  if (!game_dir.has_filename() && game_dir.has_relative_path()) game_dir = game_dir.parent_path();
  if (!game_dir.has_relative_path()) return std::nullopt;
  return game_dir.parent_path();
}

std::string with_error(std::string_view format, const std::string& err) {
  return fmt::format(fmt::runtime(format), fmt::arg("err", err));
}

Result<std::string> configure_mmc_pack(const std::optional<std::string>& current,
                                       const engine::NeoForgeTarget& target) {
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
  if (!components.is_array()) return fail(std::string(msg::kComponentsNotArray));

  upsert_pack_component(components, "net.minecraft", target.minecraft_version, true);
  upsert_pack_component(components, "net.neoforged", target.neoforge_version, false);

  auto text = pretty_json(pack);
  if (!text) return fail(with_error(msg::kComponentsSerializeFailed, text.error()));
  return std::move(text).value();
}

}  // namespace

std::string configure_instance_cfg(const std::optional<std::string>& current, std::uint32_t memory_mib) {
  const auto managed = managed_keys(memory_mib);
  auto managed_value = [&](std::string_view key) -> const std::string* {
    for (const auto& m : managed)
      if (m.key == key) return &m.value;
    return nullptr;
  };

  std::set<std::string, std::less<>> seen;
  std::vector<std::string> out;
  for (std::string_view line : split_lines(current ? std::string_view(*current) : std::string_view())) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(line);
      continue;
    }
    std::string key = trim_copy(line.substr(0, eq));
    const std::string* value = managed_value(key);
    bool first = seen.insert(key).second;
    if (!value) {
      out.emplace_back(line);
    } else if (first) {
      out.push_back(key + "=" + *value);
    }
  }
  if (!seen.count("name")) out.push_back(std::string("name=") + std::string(msg::kDefaultInstanceName));
  for (const auto& m : managed)
    if (!seen.count(m.key)) out.push_back(std::string(m.key) + "=" + m.value);

  std::string text;
  for (const auto& line : out) text.append(line).push_back('\n');
  return text;
}

Result<InstanceFiles> configure_prism_instance(const std::optional<std::string>& instance_cfg,
                                               const std::optional<std::string>& mmc_pack,
                                               const engine::NeoForgeTarget& target,
                                               std::uint32_t memory_mib) {
  std::string cfg = configure_instance_cfg(instance_cfg, memory_mib);
  auto pack = configure_mmc_pack(mmc_pack, target);
  if (!pack) return std::move(pack).take_failure();
  return InstanceFiles{std::move(cfg), std::move(pack).value()};
}

void upsert_pack_component(nlohmann::json& components, std::string_view uid, std::string_view version,
                           bool important) {
  for (auto& component : components) {
    if (!component.is_object()) continue;
    auto it = component.find("uid");
    if (it == component.end() || !it->is_string() || it->get_ref<const std::string&>() != uid) continue;
    component["version"] = version;
    if (important) component["important"] = true;
    return;
  }
  nlohmann::json component = {{"uid", uid}, {"version", version}};
  if (important) component["important"] = true;
  components.push_back(std::move(component));
}

engine::StepResult configure_instance_launcher(engine::RunContext& ctx,
                                               const engine::NeoForgeTarget& target) {
  const fs::path game_dir = ctx.game_dir();
  auto instance_dir = instance_dir_of(game_dir);
  if (!instance_dir) return engine::RunError::Failed(std::string(msg::kInstanceDirInvalid));

  const fs::path cfg_path = *instance_dir / "instance.cfg";
  const fs::path pack_path = *instance_dir / "mmc-pack.json";
  auto files = configure_prism_instance(read_utf8_file(cfg_path), read_utf8_file(pack_path), target,
                                        ctx.settings.minecraft_memory_mib);
  if (!files) return engine::RunError::Failed(files.error());

  if (auto written = write_launcher_config(cfg_path, files->instance_cfg); !written) return written;
  if (auto written = write_launcher_config(pack_path, files->mmc_pack); !written) return written;

  if (auto made = ensure_dir(game_dir); !made) return engine::RunError::Failed(made.error());
  return {};
}

}  // namespace zr::launchers
