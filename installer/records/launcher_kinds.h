#pragma once
// The launcher kinds with their word and what each one needs, in one table:
// the settings file, the command interface, the plan, the validation and the
// install steps all consult it, so a new kind is one row (and its set-up).
#include <array>
#include <cstddef>
#include <string_view>

#include "installer/records/enums.h"

namespace zr::records {

// How install step 6 sets a launcher up for the modpack.
enum class LauncherSetup {
  official_profile,  // a profile in the official launcher's list, NeoForge installed with Java
  instance,          // an instance of Prism Launcher or MultiMC
  modrinth,          // a profile in the Modrinth App's database
};

struct LauncherKindTraits {
  LauncherKind kind;
  std::string_view word;  // on the command interface, in the settings file and as a detected launcher's id
  bool needs_java;        // its set-up runs the NeoForge installer with a Java of the player's
  LauncherSetup setup;
  bool detected;  // a launcher the detection lists (every kind but the player's own choice of folder)
};

inline constexpr std::array<LauncherKindTraits, 5> kLauncherKinds = {{
    {LauncherKind::official, "official", true, LauncherSetup::official_profile, true},
    {LauncherKind::prism, "prism", false, LauncherSetup::instance, true},
    {LauncherKind::multimc, "multimc", false, LauncherSetup::instance, true},
    {LauncherKind::modrinth, "modrinth", false, LauncherSetup::modrinth, true},
    {LauncherKind::other, "other", true, LauncherSetup::official_profile, false},
}};

namespace detail {
constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kLauncherKinds.size(); ++i) {
    if (kLauncherKinds[i].kind != static_cast<LauncherKind>(i)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::rows_in_enum_order(), "kLauncherKinds is indexed by LauncherKind");

// The row of `kind`.
constexpr const LauncherKindTraits& launcher_kind_traits(LauncherKind kind) {
  return kLauncherKinds[static_cast<std::size_t>(kind)];
}

}  // namespace zr::records
