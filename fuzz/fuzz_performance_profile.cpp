// Fuzzes the loader of the step-duration history; what it accepts must
// survive a save and a reload unchanged.
// links: zr_engine
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/run/performance_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto history = zr::run::parse_performance_profile(text);
  if (!history) return 0;
  const std::string written = zr::run::performance_profile_text(*history);
  auto again = zr::run::parse_performance_profile(written);
  if (!again || zr::run::performance_profile_text(*again) != written) std::abort();
  return 0;
}
