#include "installer/extract/ordered_work.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zr::extract {

std::optional<OrderedFailure> run_in_order(size_t count, unsigned threads, const OrderedTask& task,
                                           const OrderedUndo& undo) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> limit{count};
  std::mutex mutex;
  std::optional<OrderedFailure> first;
  // Each slot is written by the one thread that took its index, read after the joins.
  auto started = std::make_unique<bool[]>(count);

  auto record = [&](size_t index, run::RunError error) {
    std::lock_guard lock(mutex);
    if (!first || index < first->index) first = OrderedFailure{index, std::move(error)};
    size_t current = limit.load();
    while (index < current && !limit.compare_exchange_weak(current, index)) {
    }
  };
  auto work = [&](unsigned worker) {
    while (true) {
      size_t index = next.fetch_add(1);
      if (index >= limit.load()) return;
      started[index] = true;
      std::optional<run::RunError> error;
      try {
        error = task(index, worker);
      } catch (const std::exception& e) {
        error = run::RunError::failed(e.what());
      } catch (...) {
        error = run::RunError::failed("Unexpected failure");
      }
      if (error) record(index, std::move(*error));
    }
  };

  unsigned helpers =
      threads > 1 && count > 1 ? static_cast<unsigned>(std::min<size_t>(threads, count)) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (unsigned w = 1; w <= helpers; ++w) pool.emplace_back(work, w);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones that started and this one carry on.
  }
  work(0);
  for (auto& t : pool) t.join();
  if (!first) return std::nullopt;
  if (undo) {
    for (size_t i = first->index + 1; i < count; ++i) {
      if (!started[i]) continue;
      try {
        undo(i);
      } catch (...) {
        // Taking back is best effort; the failure itself is what counts.
      }
    }
  }
  return first;
}

}  // namespace zr::extract
