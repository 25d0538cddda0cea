#include "installer/extract/ordered_work.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zr::extract {

std::optional<engine::RunError> run_in_order(size_t count, unsigned threads, const OrderedTask& task) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> limit{count};
  std::mutex mutex;
  std::optional<std::pair<size_t, engine::RunError>> first;

  auto record = [&](size_t index, engine::RunError error) {
    std::lock_guard lock(mutex);
    if (!first || index < first->first) first.emplace(index, std::move(error));
    size_t current = limit.load();
    while (index < current && !limit.compare_exchange_weak(current, index)) {
    }
  };
  auto work = [&](unsigned worker) {
    while (true) {
      size_t index = next.fetch_add(1);
      if (index >= limit.load()) return;
      std::optional<engine::RunError> error;
      try {
        error = task(index, worker);
      } catch (const std::exception& e) {
        error = engine::RunError::Failed(e.what());
      } catch (...) {
        error = engine::RunError::Failed("Unexpected failure");
      }
      if (error) record(index, std::move(*error));
    }
  };

  unsigned helpers = threads > 1 && count > 1 ? static_cast<unsigned>(std::min<size_t>(threads, count)) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (unsigned w = 1; w <= helpers; ++w) pool.emplace_back(work, w);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones that started and this one carry on.
  }
  work(0);
  for (auto& t : pool) t.join();
  if (first) return std::move(first->second);
  return std::nullopt;
}

}  // namespace zr::extract
