#include "installer/profile/display.h"

#include "installer/profile/messages.h"

namespace zr::profile {

DisplayInfo detect_display(host::Host& host) {
  auto monitor = host.current_monitor();
  if (!monitor.ok()) return fail(monitor.error());
  if (!monitor.value()) return fail(std::string(msg::kNoMonitor));
  const host::MonitorInfo& m = *monitor.value();
  return DisplayValues{m.width, m.height, m.scale_factor};
}

}  // namespace zr::profile
