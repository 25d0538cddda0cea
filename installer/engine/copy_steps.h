#pragma once
// Install steps 5 (copy the modpack folders), 7 (options and server list) and
// 9 (cleanup).
#include <filesystem>
#include <system_error>

#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// The work of step 5, between its skip check and complete_step.
run::StepResult copy_new_files(run::RunContext& ctx);

// Step 7 with its own cancel check, begin_step and skip check.
run::StepResult step_overwrite_options(run::RunContext& ctx);

// Step 9: removes the run's temporary files and the resume record; always succeeds.
run::StepResult step_cleanup(run::RunContext& ctx);

// Failed "Failed to copy {}: {}" for a path and an IO error text.
run::RunError copy_failure_text(const std::filesystem::path& path, const std::string& error);
// Failed with the IO error's text.
run::RunError error_text(const std::string& error);

// Removes other runs' folders under the work root whose process is gone (or,
// for a folder that names none, that are older than a day), then the root
// itself when it is empty. A live run's folder is never touched.
void remove_stale_work_dirs(const std::filesystem::path& work_root);

}  // namespace zr::engine
