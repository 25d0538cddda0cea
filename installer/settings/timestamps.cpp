/*
 * Formats the current local time in two fixed layouts, each running from year to second.
 */
#include "installer/settings/timestamps.h"

#include "platform/clock.h"

namespace zr::settings {

std::string timestamp_now() { return platform::format_local_now("%Y-%m-%d %H:%M:%S"); }

std::string timestamp_compact() { return platform::format_local_now("%Y%m%d_%H%M%S"); }

}  // namespace zr::settings
