#pragma once
// Local-time stamps of events, log lines and file names (through the platform clock).
#include <string>

namespace zr::settings {

// "%Y-%m-%d %H:%M:%S", e.g. 2025-03-07 14:05:09.
std::string timestamp_now();

// "%Y%m%d_%H%M%S", e.g. 20250307_140509 (one-second resolution).
std::string timestamp_compact();

}  // namespace zr::settings
