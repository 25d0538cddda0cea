#pragma once
// Runs the tasks 0..n-1 on a few threads, started in index order, with the
// outcome a single thread would have had: once task k fails, no task after k
// starts, and the failure of the lowest index is the result. Every task before
// that index has run. Tasks after k that had already started when k failed are
// handed to `undo` once all threads are done, so their work can be taken back.
#include <cstddef>
#include <functional>
#include <optional>

#include "installer/run/run_error.h"

namespace zr::extract {

using OrderedTask = std::function<std::optional<run::RunError>(size_t index, unsigned worker)>;
using OrderedUndo = std::function<void(size_t index)>;

struct OrderedFailure {
  size_t index = 0;
  run::RunError error;
};

// `worker` is the task's thread number, below `threads`, for per-thread buffers.
// A task that throws fails with the exception's text.
std::optional<OrderedFailure> run_in_order(size_t count, unsigned threads, const OrderedTask& task,
                                           const OrderedUndo& undo = {});

}  // namespace zr::extract
