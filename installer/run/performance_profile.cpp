/*
 * Keeps a running average of how long each phase takes and stores it as JSON. Phase name and job
 * size are folded into one map key, which recording and estimating both use, so a sample helps
 * later jobs of similar size. Loading parses the text strictly and falls back to an empty history;
 * saving produces the text and swaps it in through a temporary file. A caller loads the history,
 * asks for estimates, records durations and saves it again.
 */
#include "installer/run/performance_profile.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "base/text.h"
#include "installer/run/speed_tracker.h"

namespace zr::run {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// nlohmann keeps the last of two equal keys; the file format refuses them.
nlohmann::json parse_rejecting_duplicates(std::string_view text, bool& ok) {
  // Arrays push a set too, though it stays empty, so that both stacks have the same depth and one
  // pop serves either closing event.
  std::vector<std::set<std::string>> keys;  // one set per open object, nullopt-like for arrays
  std::vector<bool> is_object;
  ok = true;
  auto callback = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    switch (event) {
      case nlohmann::json::parse_event_t::object_start:
        keys.emplace_back();
        is_object.push_back(true);
        break;
      case nlohmann::json::parse_event_t::array_start:
        keys.emplace_back();
        is_object.push_back(false);
        break;
      case nlohmann::json::parse_event_t::object_end:
      case nlohmann::json::parse_event_t::array_end:
        if (!keys.empty()) {
          keys.pop_back();
          is_object.pop_back();
        }
        break;
      case nlohmann::json::parse_event_t::key:
        // insert reports false for a key already in the innermost object. {"a": {"x": 1}, "b":
        // {"x": 2}} passes because each inner object has its own set.
        if (!keys.empty() && is_object.back() && !keys.back().insert(parsed.get<std::string>()).second) {
          ok = false;
        }
        break;
      case nlohmann::json::parse_event_t::value:
        break;
    }
    // Returning true keeps every element; a duplicate is reported through ok while parsing runs on
    // to the end.
    return true;
  };
  nlohmann::json value =
      nlohmann::json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error shows up as a discarded value.
  if (value.is_discarded()) ok = false;
  return value;
}

std::optional<std::uint32_t> read_u32(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) {
    // A non-negative signed integer is as good as an unsigned one. -1 and 3.0 give none, the
    // latter because it is stored as a floating-point number.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      // fall through below
    } else {
      return std::nullopt;
    }
  }
  const auto v = value.get<std::uint64_t>();
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<PhasePerformance> read_phase(const nlohmann::json& value) {
  const nlohmann::json* samples = nullptr;
  const nlohmann::json* ewma = nullptr;
  // {"samples": 3, "ewmaSeconds": 12.5} and [3, 12.5] give the same result. Other object keys are
  // ignored, but a third array element is refused.
  if (value.is_object()) {
    if (auto it = value.find("samples"); it != value.end()) samples = &*it;
    if (auto it = value.find("ewmaSeconds"); it != value.end()) ewma = &*it;
  } else if (value.is_array()) {
    if (value.size() > 2) return std::nullopt;
    if (value.size() > 0) samples = &value[0];
    if (value.size() > 1) ewma = &value[1];
  } else {
    return std::nullopt;
  }
  if (!samples || !ewma || !ewma->is_number()) return std::nullopt;
  auto count = read_u32(*samples);
  if (!count) return std::nullopt;
  return PhasePerformance{*count, ewma->get<double>()};
}

// The JSON library's own formatting reads back as the same double and keeps a whole number
// recognisable as floating point: 12 becomes 12.0.
std::string number_text(double value) { return nlohmann::json(value).dump(); }

}  // namespace

unsigned size_bucket(std::uint64_t bytes) {
  if (bytes < kMiB) return 0;
  // Each halving that leaves something counts one: 300 MiB goes 150, 75, 37, 18, 9, 4, 2, 1, which
  // is bucket 8 and covers 256 MiB up to just below 512 MiB.
  std::uint64_t whole = bytes / kMiB;
  unsigned bit = 0;
  while (whole >>= 1) ++bit;
  return bit;
}

std::string performance_key(std::string_view phase, std::uint64_t bytes) {
  return base::ascii_lower(base::trim(phase)) + ":" + std::to_string(size_bucket(bytes));
}

std::optional<std::uint64_t> estimate_phase_seconds(const PerformanceProfile& history, std::string_view phase,
                                                    std::uint64_t bytes_total) {
  auto it = history.phases.find(performance_key(phase, bytes_total));
  if (it == history.phases.end()) return std::nullopt;
  return round_positive_to_u64(it->second.ewma_seconds);
}

void record_phase_sample(PerformanceProfile& history, std::string_view phase, std::uint64_t bytes,
                         std::chrono::nanoseconds duration) {
  if (duration.count() == 0) return;
  const double d = static_cast<double>(duration.count()) / 1e9;
  // The first sample becomes the average as it stands. try_emplace leaves an existing entry alone,
  // and that entry is then blended below.
  auto [it, added] = history.phases.try_emplace(performance_key(phase, bytes), PhasePerformance{1, d});
  if (added) return;
  auto& entry = it->second;
  // A new duration weighs a quarter: an average of 10 s and a sample of 20 s give 12.5 s, so one
  // slow run shifts the estimate only partly.
  entry.ewma_seconds = 0.75 * entry.ewma_seconds + 0.25 * d;
  // The count stops at its maximum instead of wrapping round to 0.
  if (entry.samples < std::numeric_limits<std::uint32_t>::max()) ++entry.samples;
}

std::string performance_profile_text(const PerformanceProfile& history) {
  if (history.phases.empty()) return "{\n  \"phases\": {}\n}";
  std::string out = "{\n  \"phases\": {\n";
  bool first = true;
  for (const auto& [key, phase] : history.phases) {
    if (!first) out += ",\n";
    first = false;
    // The replace handler swaps invalid UTF-8 in a key for the replacement character; the default
    // handler would throw.
    out +=
        "    " + nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ": {\n";
    out += "      \"samples\": " + std::to_string(phase.samples) + ",\n";
    out += "      \"ewmaSeconds\": " + number_text(phase.ewma_seconds) + "\n    }";
  }
  out += "\n  }\n}";
  return out;
}

std::optional<PerformanceProfile> parse_performance_profile(std::string_view text) {
  bool ok = true;
  nlohmann::json root = parse_rejecting_duplicates(text, ok);
  if (!ok) return std::nullopt;
  const nlohmann::json* phases = nullptr;
  if (root.is_object()) {
    if (auto it = root.find("phases"); it != root.end()) phases = &*it;
  } else if (root.is_array()) {
    // The array form holds the phases object as its single element; an empty array leaves phases
    // unset and is refused below.
    if (root.size() > 1) return std::nullopt;
    if (root.size() == 1) phases = &root[0];
  }
  if (!phases || !phases->is_object()) return std::nullopt;
  PerformanceProfile profile;
  for (const auto& [key, value] : phases->items()) {
    auto phase = read_phase(value);
    // One bad entry rejects the whole text, so no partly read history is returned.
    if (!phase) return std::nullopt;
    profile.phases.emplace(key, *phase);
  }
  return profile;
}

PerformanceProfile load_performance_profile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return {};
  return parse_performance_profile(buffer.str()).value_or(PerformanceProfile{});
}

Status save_performance_profile(const PerformanceProfile& history, const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  // A bare file name has no parent and fails here, before anything is created.
  if (parent.empty()) return fail("performance profile path has no parent");
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(base::os_error_text(ec));
  auto tmp = path;
  // Only the last extension is replaced, so installer-performance.json becomes
  // installer-performance.json.tmp in the same folder.
  tmp.replace_extension("json.tmp");
  {
    // The inner block closes the stream before the rename below, and the flush brings write errors
    // out while they can still be returned.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(base::os_error_text(errno));
    const std::string text = performance_profile_text(history);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return fail(base::os_error_text(errno));
  }
  // Until this succeeds, the previous history stays in place under the real name.
  std::filesystem::rename(tmp, path, ec);
  if (ec) return fail(base::os_error_text(ec));
  return {};
}

}  // namespace zr::run
