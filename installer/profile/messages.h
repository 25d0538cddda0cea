#pragma once
// Texts of the system profile that the interface shows.
#include <string>
#include <string_view>

namespace zr::profile::msg {

inline constexpr std::string_view kNoMonitor = "No active monitor was reported.";
inline constexpr std::string_view kCpuNameEmpty = "ProcessorNameString was empty.";
inline constexpr std::string_view kNoHardwareAdapters = "no hardware adapters were reported.";
inline constexpr std::string_view kMinecraftPathEmpty = "Minecraft path is empty.";

inline std::string no_existing_ancestor(std::string_view path) {
  return "No existing ancestor was found for " + std::string(path) + ".";
}

// One warning line: "<area> detection: <message>".
inline std::string warning(std::string_view area, std::string_view message) {
  return std::string(area) + " detection: " + std::string(message);
}

}  // namespace zr::profile::msg
