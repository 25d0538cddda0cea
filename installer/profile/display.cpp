/*
 * Asks the host for the current monitor and turns a host failure or a missing monitor into a
 * failed Result that carries the text.
 */
#include "installer/profile/display.h"

#include <optional>

#include "installer/profile/messages.h"

namespace zr::profile {

DisplayInfo detect_display(host::Host& host) {
  auto monitor = host.current_monitor();
  if (!monitor.ok()) return fail(monitor.error());
  const std::optional<host::MonitorInfo>& found = monitor.value();
  if (!found) return fail(std::string(msg::kNoMonitor));
  const host::MonitorInfo& m = *found;
  return DisplayValues{m.width, m.height, m.scale_factor};
}

}  // namespace zr::profile
