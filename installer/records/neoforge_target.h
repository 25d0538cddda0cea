#pragma once
// What the launcher step takes from the NeoForge installer jar of the modpack.
#include <string>

namespace zr::records {

struct NeoForgeTarget {
  std::string minecraft_version;  // "1.21.1"
  std::string neoforge_version;   // e.g. "21.1.77"
  std::string profile_name;       // the official launcher profile the installer creates
  std::string version_id;         // e.g. "neoforge-21.1.77", that profile's lastVersionId

  bool operator==(const NeoForgeTarget&) const = default;
};

}  // namespace zr::records
