#pragma once
// Prism Launcher and MultiMC instances: the instance folder is the parent of
// the game folder; its instance.cfg and mmc-pack.json are set up for NeoForge.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/neoforge_target.h"
#include "installer/run/run_error.h"

namespace zr::run {
struct RunContext;
}

namespace zr::launchers {

struct InstanceFiles {
  std::string instance_cfg;
  std::string mmc_pack;
};

// The new instance.cfg text: the managed keys InstanceType, OverrideMemory,
// MinMemAlloc and MaxMemAlloc set in place of their first line (repeats
// dropped), other lines kept, missing keys and a default name appended; always
// "\n" line endings. Works on bytes; a leading byte-order mark stays in front
// and is not part of the first key.
std::string configure_instance_cfg(const std::optional<std::string>& current, std::uint32_t memory_mib);

// Both new texts, or the error text of a broken mmc-pack.json. Touches no file.
// In mmc-pack.json NeoForge becomes the one loader: it takes the place of a
// Forge, Fabric, Quilt or LiteLoader component, and those (with the Fabric and
// Quilt mappings) go.
Result<InstanceFiles> configure_prism_instance(const std::optional<std::string>& instance_cfg,
                                               const std::optional<std::string>& mmc_pack,
                                               const records::NeoForgeTarget& target,
                                               std::uint32_t memory_mib);

// Sets the version (and a cachedVersion already there) of the first component
// with this uid, and important when asked; or appends a new component.
void upsert_pack_component(nlohmann::json& components, std::string_view uid, std::string_view version,
                           bool important);

// Install step 6 for the launcher kinds prism and multimc.
run::StepResult configure_instance_launcher(run::RunContext& ctx, const records::NeoForgeTarget& target);

}  // namespace zr::launchers
