#pragma once
// Records of inspect_system.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/json/reader.h"

namespace zr::records {

// Argument `request` of inspect_system.
struct SystemProfileRequest {
  std::string minecraft_dir;
  std::string java_path;

  bool operator==(const SystemProfileRequest&) const = default;
};

struct GpuInfo {
  std::string name;
  std::optional<std::uint64_t> dedicated_vram_bytes;
  std::optional<std::uint32_t> vendor_id;
  std::optional<std::uint32_t> device_id;

  bool operator==(const GpuInfo&) const = default;
};

// Answer of inspect_system.
struct SystemProfile {
  std::optional<std::string> cpu_name;
  std::uint64_t logical_cpu_count = 0;
  std::vector<GpuInfo> gpus;
  std::optional<std::uint64_t> ram_bytes;
  std::optional<std::uint64_t> free_storage_bytes;
  std::string storage_path;
  std::optional<std::uint32_t> display_width;
  std::optional<std::uint32_t> display_height;
  std::optional<double> scale_factor;  // written as null when not finite
  std::optional<std::string> java_path;
  std::vector<std::string> warnings;

  bool operator==(const SystemProfile&) const = default;
};

// Object form (unknown keys skipped) or array form of exactly 2 elements.
Result<SystemProfileRequest> system_profile_request_from_json(const json::Value& value);

void system_profile_to_json(std::string& out, const SystemProfile& profile);
void gpu_info_to_json(std::string& out, const GpuInfo& gpu);

}  // namespace zr::records
