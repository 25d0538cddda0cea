#pragma once
// The NeoForge version the launcher suites configure their launchers for.
#include "installer/records/neoforge_target.h"

namespace zr::launchers {

inline const records::NeoForgeTarget kTarget{"1.21.1", "21.1.77", "NeoForge", "neoforge-21.1.77"};

}  // namespace zr::launchers
