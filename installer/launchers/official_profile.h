#pragma once
// The official launcher's profile file after the NeoForge installer ran:
// checking the installer's profile and setting the player's heap on it.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/neoforge_target.h"

namespace zr::launchers {

// Checks that `profiles[target.profile_name]` exists and starts
// `target.version_id`, sets the heap flag in its `javaArgs` and returns the
// whole document, pretty with sorted keys. Other members keep their values.
Result<std::string> configure_official_profile(std::string_view content,
                                               const records::NeoForgeTarget& target,
                                               std::uint32_t memory_mib);

}  // namespace zr::launchers
