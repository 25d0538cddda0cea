#pragma once
// Named points between two changes on disk where a run may be cut off (the
// process killed, the power lost). A fault-injection test sets a hook that
// ends the process at one of them; without a hook a point does nothing.
namespace zr::platform {

using FaultHook = void (*)(const char* where);

// Sets (or, with nullptr, clears) the process-wide hook.
void set_fault_hook(FaultHook hook);

// Calls the hook, if any, with the point's name.
void fault_point(const char* where);

}  // namespace zr::platform
