/*
 * Turns chunk sizes reported by several writers into throttled progress events. Under one mutex,
 * add() sums the bytes, derives the percent through percent_of and decides whether an event is
 * due. Since start() sets the time base that add() measures from, it must run before the first
 * chunk.
 */
#include "installer/extract/extraction_progress.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "installer/extract/messages.h"
#include "installer/run/reporting.h"

namespace zr::extract {

std::uint64_t percent_of(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  // Multiplying first keeps the fraction: 1 of 3 gives 100 / 3 = 33, while dividing first would
  // give 0.
  if (done <= std::numeric_limits<std::uint64_t>::max() / 100) return done * 100 / total;
  // Past 184 PB the exact product no longer fits; the quotient first is near enough.
  return done / total * 100 + (done % total) / (total / 100 + 1);
}

ExtractionProgress::ExtractionProgress(run::RunContext& ctx, std::uint64_t bytes_total)
    : ctx_(ctx), bytes_total_(bytes_total) {}

void ExtractionProgress::start() {
  std::lock_guard lock(mutex_);
  started_ = platform::clock().monotonic_now();
  last_emit_.reset();
  last_percent_ = 0;
  emitted_ = false;
}

void ExtractionProgress::add(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  bytes_written_ += bytes;
  // With a total of 0 there is no percentage to show, so no event is sent.
  if (bytes_total_ == 0) return;
  const std::uint64_t percent = percent_of(bytes_written_, bytes_total_);
  const auto step_percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100));
  const auto now = platform::clock().monotonic_now() - started_;
  const unsigned next = std::min(last_percent_ + 2u, 255u);
  // After an event at 10 %, the next goes out at 12 % or 80 ms later, whichever comes first.
  const bool due = percent >= 100 || !emitted_ || step_percent >= next || !last_emit_ ||
                   now - *last_emit_ >= std::chrono::milliseconds(80);
  if (!due) return;
  last_emit_ = now;
  last_percent_ = step_percent;
  emitted_ = true;
  const std::uint8_t overall = run::overall_progress(ctx_.total_steps, kStep, step_percent);
  run::emit_progress(ctx_, "progress", kStep, msg::kExtracting, step_percent, overall, bytes_written_,
                     bytes_total_);
}

}  // namespace zr::extract
