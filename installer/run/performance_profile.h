#pragma once
// The step-duration history: how long each phase took before for a job of about
// the same size, kept across runs in installer-performance.json.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::run {

struct PhasePerformance {
  std::uint32_t samples = 0;
  double ewma_seconds = 0;
};

struct PerformanceProfile {
  std::map<std::string, PhasePerformance> phases;  // ordered by key bytes
};

inline constexpr std::string_view kPerformanceFileName = "installer-performance.json";

// 0 below 1 MiB, else floor(log2(bytes / 1 MiB)).
unsigned size_bucket(std::uint64_t bytes);

// "<trimmed lower-case phase>:<bucket>", e.g. "downloading:8".
std::string performance_key(std::string_view phase, std::uint64_t bytes);

// Whole seconds the phase took before at this size (at least 1), or none.
std::optional<std::uint64_t> estimate_phase_seconds(const PerformanceProfile& history, std::string_view phase,
                                                    std::uint64_t bytes_total);

// Adds one duration for the phase at this size; a zero duration is ignored.
void record_phase_sample(PerformanceProfile& history, std::string_view phase, std::uint64_t bytes,
                         std::chrono::nanoseconds duration);

// The exact file text: pretty, two-space indent, no final line break.
std::string performance_profile_text(const PerformanceProfile& history);

// Strict reader of the file text; none when anything is off.
std::optional<PerformanceProfile> parse_performance_profile(std::string_view text);

// Never fails: a missing or damaged file is the empty history.
PerformanceProfile load_performance_profile(const std::filesystem::path& path);

// Writes through installer-performance.json.tmp beside the file and a rename.
Status save_performance_profile(const PerformanceProfile& history, const std::filesystem::path& path);

}  // namespace zr::run
