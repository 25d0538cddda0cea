#pragma once
// What the system profile asks of the machine, one probe per question, so
// tests can answer with fakes and each platform with its own sources.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace zr::profile {

// One graphics adapter as the platform reports it, before filtering.
struct AdapterDescription {
  std::string name;  // raw; white space is collapsed later
  std::uint64_t dedicated_video_memory = 0;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  bool software = false;  // a software renderer, not hardware
};

class SystemProbes {
 public:
  virtual ~SystemProbes() = default;
  // The processor's name as the platform stores it.
  virtual Result<std::string> cpu_name() = 0;
  // The graphics adapters in enumeration order.
  virtual Result<std::vector<AdapterDescription>> graphics_adapters() = 0;
  // Total physical memory in bytes.
  virtual Result<std::uint64_t> total_memory() = 0;
  // Bytes the calling user may still write on the volume of `path` (which exists).
  virtual Result<std::uint64_t> available_bytes(const std::filesystem::path& path) = 0;
  // Logical processors; 0 when the platform reports none.
  virtual std::uint64_t logical_cpu_count() = 0;
  // The Java executable for the player's configured path; empty when none is found.
  virtual std::string detect_java(const std::string& configured_path) = 0;
};

// Where the Linux probes read from; the defaults are the live machine.
struct LinuxProbeSources {
  std::filesystem::path cpuinfo = "/proc/cpuinfo";
  std::filesystem::path pci_devices = "/sys/bus/pci/devices";
  std::vector<std::filesystem::path> pci_id_databases = {"/usr/share/misc/pci.ids",
                                                         "/usr/share/hwdata/pci.ids"};
  // Java lookup; none means no Java is reported.
  std::function<std::string(const std::string&)> detect_java;
};

// Probes of this machine: /proc/cpuinfo, PCI display-class devices in sysfs,
// sysinfo, statvfs and the processor count.
std::unique_ptr<SystemProbes> make_linux_probes(LinuxProbeSources sources = {});

// Probes of this Windows machine: the registry, DXGI and GlobalMemoryStatusEx.
// Built into the Windows program only.
std::unique_ptr<SystemProbes> make_windows_probes(std::function<std::string(const std::string&)> detect_java);

}  // namespace zr::profile
