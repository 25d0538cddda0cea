#pragma once
// The progress of one extraction: bytes written across all entries and the
// throttle that decides which chunks send a progress event.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "installer/run/run_context.h"
#include "platform/clock.h"

namespace zr::extract {

class ExtractionProgress {
 public:
  static constexpr std::uint8_t kStep = 3;

  ExtractionProgress(run::RunContext& ctx, std::uint64_t bytes_total);

  // Notes the start of the writing pass and resets the throttle.
  void start();
  // Adds a written chunk and sends "Extracting archive..." when the throttle
  // allows: the first time, at +2 points, after 80 ms, and at 100 %.
  void add(std::uint64_t bytes);

  std::uint64_t bytes_total() const { return bytes_total_; }

 private:
  run::RunContext& ctx_;
  const std::uint64_t bytes_total_;
  mutable std::mutex mutex_;  // one chunk at a time, so events stay in order
  std::uint64_t bytes_written_ = 0;
  platform::MonoTime started_{};
  std::optional<platform::MonoTime::duration> last_emit_;
  std::uint8_t last_percent_ = 0;
  bool emitted_ = false;
};

// Whole percent of done in total, in integer arithmetic without overflow.
std::uint64_t percent_of(std::uint64_t done, std::uint64_t total);

}  // namespace zr::extract
