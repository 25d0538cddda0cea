// Windows counterparts of the system-profile probes: the registry's processor
// name, the DXGI adapters, GlobalMemoryStatusEx and the free space of the volume.
#ifdef _WIN32
#include "installer/profile/system_probes.h"
#include "platform/free_space.h"
#include "platform/windows_system_info.h"

namespace zr::profile {
namespace {

// Adapts the platform functions to the SystemProbes interface, translating results where the types
// differ and passing failures on to the caller. The Java callback is the only state it holds.
class WindowsProbes : public SystemProbes {
 public:
  explicit WindowsProbes(std::function<std::string(const std::string&)> java) : java_(std::move(java)) {}

  Result<std::string> cpu_name() override { return platform::registry_processor_name(); }

  Result<std::vector<AdapterDescription>> graphics_adapters() override {
    auto found = platform::dxgi_adapters();
    // The failure is moved into a result of another value type, which is why `found` cannot simply
    // be returned.
    if (!found.ok()) return std::move(found).take_failure();
    std::vector<AdapterDescription> adapters;
    // `found` is local and not read again, so the loop takes a mutable reference and moves each
    // name out.
    for (auto& a : found.value()) {
      adapters.push_back(AdapterDescription{std::move(a.name), a.dedicated_video_memory, a.vendor_id,
                                            a.device_id, a.software});
    }
    return adapters;
  }

  Result<std::uint64_t> total_memory() override { return platform::total_physical_memory(); }

  Result<std::uint64_t> available_bytes(const std::filesystem::path& path) override {
    auto space = platform::volume_space(path);
    if (!space.ok()) return std::move(space).take_failure();
    // Only the available figure of the volume's space record is passed on.
    return space.value().available_bytes;
  }

  std::uint64_t logical_cpu_count() override { return platform::logical_processor_count(); }

  std::string detect_java(const std::string& configured_path) override {
    // Calling an empty std::function throws std::bad_function_call, so a missing callback yields
    // the empty text instead.
    return java_ ? java_(configured_path) : std::string();
  }

 private:
  std::function<std::string(const std::string&)> java_;
};

}  // namespace

std::unique_ptr<SystemProbes> make_windows_probes(
    std::function<std::string(const std::string&)> detect_java) {
  return std::make_unique<WindowsProbes>(std::move(detect_java));
}

}  // namespace zr::profile
#endif
