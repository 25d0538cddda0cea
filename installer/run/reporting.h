#pragma once
// How a run reports: progress events on "installer://progress", run-log lines,
// the overall percent rule, step bookkeeping and the resume record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "installer/run/progress_event.h"
#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::run {

// Builds one ProgressEvent of `kind` and sends it. The overall percent sent is
// capped at 100 and never lower than one already sent in the run; speed and time
// estimates are byte-based only when both byte counts are given. Never fails.
void emit_progress(RunContext& ctx, std::string_view kind, std::uint8_t step, std::string_view text,
                   std::optional<std::uint8_t> step_percent = std::nullopt,
                   std::optional<std::uint8_t> overall_percent = std::nullopt,
                   std::optional<std::uint64_t> bytes_completed = std::nullopt,
                   std::optional<std::uint64_t> bytes_total = std::nullopt,
                   std::optional<bool> resumed = std::nullopt,
                   std::optional<std::uint8_t> retry_attempt = std::nullopt);

// Overall percent of step `step` (1-based) of `total` at `step_percent`; total >= 1.
std::uint8_t overall_progress(std::uint8_t total, std::uint8_t step, std::uint8_t step_percent);

// Appends "[<local time>] <message>" to the run log and sends a "log" event. Never fails.
void log_line(RunContext& ctx, std::string_view message);

// The RunError Failed with this text.
RunError run_failed(std::string_view message);

// The RunError Failed whose message is the IO error's display text.
RunError run_error_from_io(const std::error_code& error);
RunError run_error_from_io(const std::string& error_text);

// Makes `step` current (timer, byte count and speed tracker afresh), saves the
// resume record with `current_step` and sends the "step" event at 0 %.
void begin_step(RunContext& ctx, std::uint8_t step, std::string_view name);

// Records the step's duration in the history when it moved bytes, then saves the
// resume record with `completed_step`.
void complete_step(RunContext& ctx, std::uint8_t step);

// Writes the resume record to the game folder; a failure only logs a warning.
void save_resume_progress(RunContext& ctx);

// Deletes the game folder's resume record; errors are ignored.
void remove_resume_progress(const std::filesystem::path& game_dir);

}  // namespace zr::run
