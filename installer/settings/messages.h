#pragma once
// The texts of this module that the interface matches on. Never reword them.
#include <string_view>

namespace zr::settings::msg {

inline constexpr std::string_view select_minecraft_folder =
    "Select the folder that contains Minecraft files (mods/config/options.txt/servers.dat or the instance "
    ".minecraft folder).";
inline constexpr std::string_view minecraft_dir_required = "Minecraft directory is required.";
inline constexpr std::string_view minecraft_dir_cannot_be_created = "Minecraft directory cannot be created.";
inline constexpr std::string_view local_archive_missing = "Selected local archive file does not exist.";
inline constexpr std::string_view archive_source_required =
    "Either a Modpack URL or Local Archive path is required.";
inline constexpr std::string_view seven_zip_missing =
    "Configured 7-Zip path does not exist; fallback extraction will be used.";
inline constexpr std::string_view java_not_detected =
    "Java was not detected yet. Installer will try bundled Java installer if present.";
inline constexpr std::string_view memory_allocation_minimum =
    "Minecraft memory allocation must be at least 4 GiB.";
inline constexpr std::string_view system_ram_minimum = "ZiduravaduRER requires at least 6 GiB of system RAM.";
inline constexpr std::string_view ram_allocation_minimum = "Minecraft RAM allocation must be at least 4 GiB.";
inline constexpr std::string_view ram_allocation_leave_system =
    "Minecraft RAM allocation must leave 2 GiB for the system.";

inline constexpr std::string_view path_has_nul = "Paths must not contain NUL characters.";
inline constexpr std::string_view minecraft_dir_not_absolute =
    "Minecraft directory must be a full path, not one relative to the current folder.";

}  // namespace zr::settings::msg
