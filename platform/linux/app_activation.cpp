#include "platform/app_activation.h"

namespace zr::platform {

// Packaged apps are a Windows notion: here the way is always unavailable, so
// callers go on with their next way of starting the program.
Status activate_packaged_app(std::string_view) {
  return fail("Packaged app activation is not available on this system.");
}

}  // namespace zr::platform
