#pragma once
// The display part of a system profile: the monitor of window `main`.
#include <cstdint>

#include "base/result.h"
#include "installer/host/host.h"

namespace zr::profile {

struct DisplayValues {
  std::uint32_t width = 0;   // physical pixels
  std::uint32_t height = 0;  // physical pixels
  double scale_factor = 1.0;
};

// The display values, or the error text the Display warning carries.
using DisplayInfo = Result<DisplayValues>;

// Asks the host for the monitor of window `main`: its values, "No active
// monitor was reported." when there is none, or the host's error text.
DisplayInfo detect_display(host::Host& host);

}  // namespace zr::profile
