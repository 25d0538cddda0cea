#pragma once
// Install step 3's extractor: writes every entry of the modpack archive below
// the extraction folder, opening encrypted entries with the run's archive
// password, refusing entries that would land outside the folder, and reporting
// "Extracting archive..." progress under step 3.
#include <filesystem>
#include <string_view>

#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::extract {

// Success means every entry was written. Failures: Cancelled("Cancelled by
// user") or Failed(text); whatever was written before stays.
run::StepResult extract_archive(run::RunContext& ctx, const std::filesystem::path& archive_path,
                                const std::filesystem::path& extracted_dir);

struct ExtractOptions {
  unsigned threads = 0;  // entries written side by side; 0 picks from the machine
};
run::StepResult extract_archive_with(run::RunContext& ctx, const std::filesystem::path& archive_path,
                                     const std::filesystem::path& extracted_dir,
                                     const ExtractOptions& options);

// True when a reader text speaks of a missing or wrong password.
bool is_password_error(std::string_view text);

// Failed("Archive password is invalid or archive is unsupported: <zip error>").
run::RunError invalid_password_error(std::string_view zip_error);

}  // namespace zr::extract
