/*
 * Holds one process-wide callback in an atomic pointer; fault_point passes it `where`, or does
 * nothing while it is null.
 */
#include "platform/fault_point.h"

#include <atomic>

namespace zr::platform {
namespace {

std::atomic<FaultHook> hook{nullptr};

}  // namespace

void set_fault_hook(FaultHook h) { hook.store(h, std::memory_order_release); }

void fault_point(const char* where) {
  if (FaultHook h = hook.load(std::memory_order_acquire)) h(where);
}

}  // namespace zr::platform
