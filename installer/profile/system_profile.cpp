/*
 * Fills one profile record by asking the probes in turn for processor, graphics, memory and
 * storage, then adding the display values the caller has already obtained. A failed step adds a
 * warning line and returns, so the steps after it still run and a profile always comes back with
 * whatever could be found. Warnings therefore stand in the order of the calls. The shorter
 * overload picks the probes of the platform and hands them to the other one.
 */
#include "installer/profile/system_profile.h"

#include <system_error>

#include "base/text.h"
#include "installer/profile/messages.h"
#include "installer/profile/whitespace.h"
#include "installer/settings/java_detect.h"

namespace zr::profile {
namespace {

namespace fs = std::filesystem;

void probe_cpu(records::SystemProfile& p, SystemProbes& probes) {
  auto raw = probes.cpu_name();
  if (!raw.ok()) {
    p.warnings.push_back(msg::warning("CPU", raw.error()));
    return;
  }
  std::string name = collapse_whitespace(raw.value());
  if (name.empty()) {
    p.warnings.push_back(msg::warning("CPU", msg::kCpuNameEmpty));
    return;
  }
  p.cpu_name = std::move(name);
}

// Finds software renderers by name, for adapters whose software flag is not set. The name is
// lower-cased first, so texts added to this list must be in lower case.
bool is_software_name(const std::string& name) {
  std::string lower = base::ascii_lower(name);
  for (std::string_view s : {"microsoft basic render", "microsoft basic display", "software adapter"})
    if (lower.find(s) != std::string::npos) return true;
  return false;
}

// The probes use 0 for a value they could not read; the record shows that as absent rather than as
// a real zero.
template <class T>
std::optional<T> unless_zero(T v) {
  return v == 0 ? std::nullopt : std::optional<T>(v);
}

void probe_gpus(records::SystemProfile& p, SystemProbes& probes) {
  auto adapters = probes.graphics_adapters();
  if (!adapters.ok()) {
    p.warnings.push_back(msg::warning("GPU", adapters.error()));
    return;
  }
  for (const auto& a : adapters.value()) {
    if (a.software) continue;
    std::string name = collapse_whitespace(a.name);
    if (is_software_name(name)) continue;
    p.gpus.push_back(
        {name, unless_zero(a.dedicated_video_memory), unless_zero(a.vendor_id), unless_zero(a.device_id)});
  }
  // Also reached when adapters were reported but each of them was filtered out as software.
  if (p.gpus.empty()) p.warnings.push_back(msg::warning("GPU", msg::kNoHardwareAdapters));
}

void probe_memory(records::SystemProfile& p, SystemProbes& probes) {
  auto total = probes.total_memory();
  if (!total.ok()) {
    p.warnings.push_back(msg::warning("Memory", total.error()));
    return;
  }
  p.ram_bytes = total.value();
}

// The nearest existing ancestor of the path (the path itself included).
Result<fs::path> measured_path(const std::string& trimmed) {
  if (trimmed.empty()) return fail(std::string(msg::kMinecraftPathEmpty));
  fs::path current = base::path_from_utf8(trimmed);
  while (true) {
    std::error_code ec;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is treated as missing and the walk goes on upwards. If only /games exists,
    // /games/a/b is tried, then /games/a, then /games is returned.
    if (fs::exists(current, ec)) return current;
    // A bare root has no relative part, so the walk ends there instead of repeating it.
    if (!current.has_relative_path() || current.parent_path() == current) break;
    fs::path parent = current.parent_path();
    // A relative path such as a/b runs out at a, whose parent is empty.
    if (parent.empty()) break;
    current = parent;
  }
  return fail(msg::no_existing_ancestor(trimmed));
}

void probe_storage(records::SystemProfile& p, SystemProbes& probes, const std::string& minecraft_dir) {
  std::string trimmed = base::trim_copy(minecraft_dir);
  auto path = measured_path(trimmed);
  if (!path.ok()) {
    // With nothing to measure, the profile shows the trimmed input; otherwise it shows the
    // ancestor that was measured, which may lie above the requested folder.
    p.storage_path = trimmed;
    p.warnings.push_back(msg::warning("Storage", path.error()));
    return;
  }
  p.storage_path = base::path_text(path.value());
  auto free = probes.available_bytes(path.value());
  if (!free.ok()) {
    p.warnings.push_back(msg::warning("Storage", free.error()));
    return;
  }
  p.free_storage_bytes = free.value();
}

void probe_display(records::SystemProfile& p, const DisplayInfo& display) {
  if (!display.ok()) {
    p.warnings.push_back(msg::warning("Display", display.error()));
    return;
  }
  p.display_width = display.value().width;
  p.display_height = display.value().height;
  p.scale_factor = display.value().scale_factor;
}

}  // namespace

records::SystemProfile collect_system_profile(const records::SystemProfileRequest& request,
                                              const DisplayInfo& display, SystemProbes& probes) {
  records::SystemProfile p;
  probe_cpu(p, probes);
  probe_gpus(p, probes);
  probe_memory(p, probes);
  probe_storage(p, probes, request.minecraft_dir);
  probe_display(p, display);
  std::string java = probes.detect_java(request.java_path);
  if (!java.empty()) p.java_path = std::move(java);
  std::uint64_t cpus = probes.logical_cpu_count();
  // The program is running on at least one processor, so an unknown count of 0 becomes 1.
  p.logical_cpu_count = cpus == 0 ? 1 : cpus;
  return p;
}

records::SystemProfile collect_system_profile(const records::SystemProfileRequest& request,
                                              const DisplayInfo& display) {
#ifdef _WIN32
  auto probes =
      make_windows_probes([](const std::string& configured) { return settings::detect_java(configured); });
#else
  LinuxProbeSources sources;
  // The probes take the Java lookup as a function, so they need no link to the settings code
  // themselves.
  sources.detect_java = [](const std::string& configured) { return settings::detect_java(configured); };
  auto probes = make_linux_probes(std::move(sources));
#endif
  return collect_system_profile(request, display, *probes);
}

}  // namespace zr::profile
