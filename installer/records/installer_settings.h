#pragma once
// The player's 32 settings and their command-interface form (camelCase keys).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/json/reader.h"
#include "installer/records/enums.h"

namespace zr::records {

struct InstallerSettings {
  std::string minecraft_dir;
  LauncherKind launcher_kind = LauncherKind::official;
  bool launcher_selection_confirmed = false;
  std::string launcher_data_root;
  std::uint32_t minecraft_memory_mib = 5120;
  bool minecraft_memory_customized = false;
  std::optional<std::uint64_t> system_ram_bytes;
  std::string remote_version_url;
  std::string modpack_url;
  std::string archive_channel;
  std::string forge_installer_name;
  bool install_forge = false;
  std::string java_path;
  std::string archive_password;
  bool prefer_7z = false;
  std::string seven_zip_path;
  std::string local_archive_path;
  std::vector<std::string> remote_version_urls;
  std::vector<std::string> modpack_urls;
  std::string http_proxy;
  std::string https_proxy;
  bool verify_tls = false;
  std::int32_t download_timeout = 0;
  std::int32_t connect_timeout = 0;
  std::int32_t step_delay_ms = 0;
  std::int32_t io_throttle_ms = 0;
  bool show_forge_installer_logs = false;
  std::string theme;
  std::string language;
  bool daily_update_notifications = false;
  std::string last_update_check_date;
  std::string last_update_notify_date;

  bool operator==(const InstallerSettings&) const = default;
};

inline constexpr std::size_t kInstallerSettingsFieldCount = 32;

// The command-interface keys in declaration order (index = field position).
extern const std::array<std::string_view, kInstallerSettingsFieldCount> kInstallerSettingsKeys;

// Appends the record as one compact JSON object, all 32 keys in declaration order.
void installer_settings_to_json(std::string& out, const InstallerSettings& settings);

// The object form: unknown keys skipped, six keys defaulted, the others required.
Result<InstallerSettings> installer_settings_from_json(const json::Value& object);

// The array form: exactly 32 values in declaration order.
Result<InstallerSettings> installer_settings_from_seq(const json::Value& array);

// An object or an array; any other value is refused ("struct InstallerSettings").
Result<InstallerSettings> installer_settings_from_value(const json::Value& value);

// The field position 0-31 named by a key (exact, case-sensitive), or none: skip it.
std::optional<std::size_t> installer_settings_field_id(std::string_view key);

}  // namespace zr::records
