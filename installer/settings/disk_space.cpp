/*
 * Works out whether a write fits on its volume, and rewords the error when a write runs out of
 * room.
 */
#include "installer/settings/disk_space.h"

#include <fmt/format.h>

#include <cerrno>
#include <limits>

#include "base/text.h"
#include "installer/settings/messages.h"
#include "platform/free_space.h"

namespace zr::settings {

namespace {
constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}  // namespace

std::uint64_t disk_bytes_for(std::uint64_t size) {
  // Adding 4095 before dividing could overflow, so the remainder is tested instead: 4097 bytes
  // give 1 + 1 = 2 blocks, 0 bytes give none.
  std::uint64_t blocks = size / kBlock + (size % kBlock != 0 ? 1 : 0);
  // Near the 64-bit limit the product would wrap to a small number, so it stops at the maximum.
  return blocks > kMax / kBlock ? kMax : blocks * kBlock;
}

std::optional<SpaceShortfall> space_shortfall(const std::filesystem::path& path, std::uint64_t needed) {
  auto space = platform::volume_space(path);
  // An exact fit is no shortfall.
  if (!space.ok() || space->available_bytes >= needed) return std::nullopt;
  return SpaceShortfall{needed, space->available_bytes};
}

std::uint64_t whole_mib(std::uint64_t bytes) {
  constexpr std::uint64_t kMib = std::uint64_t{1024} * 1024;
  return bytes / kMib + (bytes % kMib != 0 ? 1 : 0);
}

bool is_no_space_text(const std::string& error) {
  // Whole texts are compared, so an error with a path put before it does not match.
  if (error == base::os_error_text(ENOSPC)) return true;
#ifdef EDQUOT
  if (error == base::os_error_text(EDQUOT)) return true;
#endif
  return false;
}

std::string write_failure_text(const std::string& error, const std::filesystem::path& path) {
  if (!is_no_space_text(error)) return error;
  return fmt::format(fmt::runtime(msg::kNoSpaceToWrite), base::path_text(path.filename()),
                     base::path_text(path.parent_path()));
}

}  // namespace zr::settings
