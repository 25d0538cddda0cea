#include "platform/rename_exchange.h"

namespace zr::platform {

// Windows has no atomic exchange of two names; callers fall back to two renames.
Status exchange_paths(const std::filesystem::path&, const std::filesystem::path&) {
  return fail("Exchanging two names in one step is not available on this system.");
}

}  // namespace zr::platform
