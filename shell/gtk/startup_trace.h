#pragma once
// Start-up timestamps for finding where a slow start goes: with
// ZR_STARTUP_TRACE set, each mark prints the milliseconds since the process
// started (from /proc, so time before main counts too) to stderr.
namespace zr::shell::gtk {

void startup_mark(const char* what, const char* detail = nullptr);

}  // namespace zr::shell::gtk
