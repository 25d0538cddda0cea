#pragma once
// Checks a candidate jar as the NeoForge installer for Minecraft 1.21.1 and
// reads what the launcher step needs from its install_profile.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/neoforge_target.h"

namespace zr::engine {

// The part of install_profile.json the system reads; strings exactly as written.
struct InstallProfile {
  std::optional<std::string> profile;
  std::optional<std::string> version;
  std::optional<std::string> minecraft;
  std::optional<std::string> path;
};

// A larger install profile is no installer's: the candidate is rejected.
inline constexpr std::uint64_t kMaxInstallProfileBytes = std::uint64_t{16} * 1024 * 1024;

// Strict reader: an object, each field a string or null, a repeated field refused.
Result<InstallProfile> parse_install_profile(std::string_view text);

// Accepts or rejects `jar`; the error text is the reason (never shown to the player).
Result<records::NeoForgeTarget> read_neoforge_install_profile(const std::filesystem::path& jar);

}  // namespace zr::engine
