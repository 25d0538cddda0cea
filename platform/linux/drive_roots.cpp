#include "platform/drive_roots.h"

namespace zr::platform {

// One tree under "/": there are no drive letters.
bool drive_root_exists(char) { return false; }

}  // namespace zr::platform
