#include "installer/settings/disk_space.h"

#include <limits>

#include "platform/free_space.h"

namespace zr::settings {

namespace {
constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}  // namespace

std::uint64_t disk_bytes_for(std::uint64_t size) {
  std::uint64_t blocks = size / kBlock + (size % kBlock != 0 ? 1 : 0);
  return blocks > kMax / kBlock ? kMax : blocks * kBlock;
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

std::optional<SpaceShortfall> space_shortfall(const std::filesystem::path& path, std::uint64_t needed) {
  auto space = platform::volume_space(path);
  if (!space.ok() || space->available_bytes >= needed) return std::nullopt;
  return SpaceShortfall{needed, space->available_bytes};
}

std::uint64_t whole_mib(std::uint64_t bytes) {
  constexpr std::uint64_t kMib = 1024 * 1024;
  return bytes / kMib + (bytes % kMib != 0 ? 1 : 0);
}

}  // namespace zr::settings
