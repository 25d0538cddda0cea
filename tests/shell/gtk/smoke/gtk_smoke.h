#pragma once
// Test-only run of the real window: once the start page has painted, write a
// report (window size, monitor, what the page shows, time to the first paint,
// resident memory of the window's processes) and close the window through
// the page's own close command.
#include <chrono>
#include <filesystem>

namespace zr::shell::gtk {

class GtkShell;

// When the process started, for the time to the first paint.
void mark_process_start();
std::chrono::steady_clock::time_point process_start();

enum class SmokeMode {
  report,  // write the report of the loaded page, then close
  hold,    // write what the page shows, then leave the window to the caller
  drip,    // time a command while a plan waits on a slow version source, then close
};

void start_smoke_run(GtkShell& shell, const std::filesystem::path& report,
                     SmokeMode mode = SmokeMode::report);

// Resident memory (KiB) of this process and all its descendants.
long process_tree_rss_kib();

}  // namespace zr::shell::gtk
