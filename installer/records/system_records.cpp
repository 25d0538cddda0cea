/*
 * Reads the request of inspect_system from an already parsed JSON value and writes the answer as
 * JSON text. The reader fills one request record from either accepted form and returns the first
 * failure it meets. The profile writer nests the GPU objects by handing gpu_info_to_json to
 * write_list.
 */
#include "installer/records/system_records.h"

#include "installer/json/writer.h"

namespace zr::records {
namespace {

using json::Value;

// Moves the string into the target once the type check has passed; on failure the target keeps its
// old value.
Status read_text_into(std::string& target, const Value& value) {
  auto text = json::read_string(value);
  if (!text.ok()) return std::move(text).take_failure();
  target = std::move(text).value();
  return {};
}

}  // namespace

Result<SystemProfileRequest> system_profile_request_from_json(const json::Value& value) {
  SystemProfileRequest request;
  if (value.is_object()) {
    bool has_dir = false;
    bool has_java = false;
    for (const auto& [key, member] : value.items()) {
      if (key == "minecraftDir") {
        if (auto s = read_text_into(request.minecraft_dir, member); !s.ok())
          return std::move(s).take_failure();
        has_dir = true;
      } else if (key == "javaPath") {
        if (auto s = read_text_into(request.java_path, member); !s.ok()) return std::move(s).take_failure();
        has_java = true;
      }
    }
    // Checked after the loop because members may come in either order; an empty object is reported
    // as lacking minecraftDir.
    if (!has_dir) return fail(json::missing_field("minecraftDir"));
    if (!has_java) return fail(json::missing_field("javaPath"));
    return request;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    // Elements are read before the length is judged, so a wrong type wins over a wrong count: [5]
    // fails on the type of element 0, while ["a"] fails with length 1.
    if (count >= 1) {
      if (auto s = read_text_into(request.minecraft_dir, value[0]); !s.ok())
        return std::move(s).take_failure();
    }
    if (count >= 2) {
      if (auto s = read_text_into(request.java_path, value[1]); !s.ok()) return std::move(s).take_failure();
    }
    if (count < 2) return fail(json::invalid_length(count, "struct SystemProfileRequest with 2 elements"));
    if (count > 2) return fail(json::invalid_length(count, "fewer elements in array"));
    return request;
  }
  return fail(json::invalid_type(value, "struct SystemProfileRequest"));
}

void gpu_info_to_json(std::string& out, const GpuInfo& gpu) {
  json::ObjectWriter(out)
      .text("name", gpu.name)
      .opt_uint("dedicatedVramBytes", gpu.dedicated_vram_bytes)
      .opt_uint("vendorId", gpu.vendor_id)
      .opt_uint("deviceId", gpu.device_id)
      .finish();
}

void system_profile_to_json(std::string& out, const SystemProfile& profile) {
  json::ObjectWriter object(out);
  object.opt_text("cpuName", profile.cpu_name).uint("logicalCpuCount", profile.logical_cpu_count);
  // key returns the string to write to, and the list goes straight into it as the value of "gpus".
  // That is why the writer is a named object here: it must stay open across the statements until
  // finish.
  json::write_list(object.key("gpus"), profile.gpus, gpu_info_to_json);
  object.opt_uint("ramBytes", profile.ram_bytes)
      .opt_uint("freeStorageBytes", profile.free_storage_bytes)
      .text("storagePath", profile.storage_path)
      .opt_uint("displayWidth", profile.display_width)
      .opt_uint("displayHeight", profile.display_height)
      .opt_number("scaleFactor", profile.scale_factor)
      .opt_text("javaPath", profile.java_path)
      .text_list("warnings", profile.warnings)
      .finish();
}

}  // namespace zr::records
