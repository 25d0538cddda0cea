#pragma once
// Install step 2: puts the modpack archive into the run's work folder as
// modpack.zip, from the first source URL that delivers a zip archive, with the
// per-URL cache, resume, retries and the segmented mode; or as "modpack" with a
// local file's own extension, which the extraction checks.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/run/run_error.h"

namespace zr::run {
struct RunContext;
}

namespace zr::download {

// How a source that fails in passing is retried: one retry after each wait, so
// the number of retries is the number of waits.
struct RetryPolicy {
  std::vector<std::chrono::milliseconds> waits;
};

struct DownloadOptions {
  // Three retries, after 0.5, 1.5 and 3 s (tests shorten them).
  RetryPolicy retry{
      {std::chrono::milliseconds(500), std::chrono::milliseconds(1500), std::chrono::milliseconds(3000)}};
  // A PEM bundle used as the only trust anchors (tests with a private CA).
  std::optional<std::string> ca_file;
  // Left free beside the archive (room for its extraction); a body of unknown
  // length may fill the disk only up to it. Tests on a small disk shorten it.
  std::uint64_t space_reserve = 512ull * 1024 * 1024;
};

// Success or Failed(text) / Cancelled("Cancelled by user"); never completes the step itself.
run::StepResult download_archive_step(run::RunContext& ctx);
run::StepResult download_archive_step(run::RunContext& ctx, const DownloadOptions& options);

}  // namespace zr::download
