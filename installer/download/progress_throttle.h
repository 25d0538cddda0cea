#pragma once
// How often a running download reports: at most one event per full percent,
// and within 55 ms of the last one only after a jump of 3 points or more.
#include <chrono>
#include <cstdint>
#include <optional>

namespace zr::download {

// floor(done / total * 100), kept within 0..255 and then lowered to at most 99
// (completion is reported by the caller, not while bytes flow).
std::uint8_t running_percent(std::uint64_t done, std::uint64_t total);

class PercentThrottle {
 public:
  // The percent to report now, or none when this update stays quiet.
  std::optional<std::uint8_t> next(std::uint64_t done, std::uint64_t total);

 private:
  bool emitted_ = false;
  std::uint8_t last_ = 0;
  std::chrono::steady_clock::time_point last_time_{};
};

}  // namespace zr::download
