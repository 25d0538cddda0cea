#pragma once
// What Windows says about the machine: the processor's name from the
// registry, the graphics adapters from DXGI, the physical memory and the
// processor count. (On Linux the profile reads /proc and sysfs itself.)
#ifdef _WIN32
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace zr::platform {

struct WindowsAdapter {
  std::string name;  // DXGI_ADAPTER_DESC1::Description
  std::uint64_t dedicated_video_memory = 0;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  bool software = false;  // DXGI_ADAPTER_FLAG_SOFTWARE (the Basic Render Driver)
};

// HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0, ProcessorNameString.
Result<std::string> registry_processor_name();
// IDXGIFactory1::EnumAdapters1, in enumeration order.
Result<std::vector<WindowsAdapter>> dxgi_adapters();
// GlobalMemoryStatusEx: total physical memory in bytes.
Result<std::uint64_t> total_physical_memory();
// Logical processors in every processor group.
std::uint64_t logical_processor_count();

}  // namespace zr::platform
#endif
