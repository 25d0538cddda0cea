/*
 * Turns settings.json into a settings record and back. Reading takes the current file's text, else
 * the older product's, lays the values of the right kind over the defaults and normalises the
 * outcome; without a readable text or a JSON object the plain defaults come back. Saving
 * normalises first, builds the text, holds it to the size limit that reading applies and then
 * replaces the file. No state is kept between calls, so each read goes to the disk again.
 */
#include "installer/settings/settings_file.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/records/launcher_kinds.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/settings_json.h"
#include "installer/settings/validation.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/user_dirs.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// This and the connect default also replace zero and negative values in normalize_settings.
constexpr std::int32_t kDefaultDownloadTimeout = 300;
constexpr std::int32_t kDefaultConnectTimeout = 30;
// validate_memory accepts this from 7 GiB of system memory up, where the limit is (7 - 2) * 1024 =
// 5120; with 6 GiB the limit is 4096 and a lower value has to be chosen.
constexpr std::uint32_t kDefaultMemoryMib = 5120;

std::string settings_path_in(std::string_view folder) {
  if (auto roaming = platform::roaming_data_dir()) {
    return base::path_text(*roaming / base::path_from_utf8(folder) / kSettingsFileName);
  }
  // This path is relative, so the file found depends on the process's working directory.
  return base::path_text(fs::path(".config") / base::path_from_utf8(folder) / kSettingsFileName);
}

// The file as UTF-8 text, or none (missing, unreadable, a folder, a pipe or
// device, too large, not UTF-8).
std::optional<std::string> read_utf8_file(const std::string& path) {
  std::string content;
  if (platform::read_regular_file(base::path_from_utf8(path), kSettingsFileLimit, content))
    return std::nullopt;
  // Text that is not UTF-8 counts as no file, which sends read_settings_file on to the older one;
  // broken JSON in valid UTF-8 does not.
  if (!base::is_valid_utf8(content)) return std::nullopt;
  return content;
}

// "beta" only for exactly the four letters in any ASCII case, untrimmed.
std::string strict_channel(std::string_view text) {
  // "BETA" gives "beta", but " beta" has five characters and gives "release"; normalize_channel
  // trims before it calls this.
  return text.size() == 4 && base::ascii_iequals(text, "beta") ? "beta" : "release";
}

// A missing key or another kind of value, such as 1 or "true", leaves the field as it was, so the
// caller must have put the default there first.
void read_bool(const Json& object, const char* key, bool& field) {
  auto it = object.find(key);
  if (it != object.end() && it->is_boolean()) field = it->get<bool>();
}

void read_text(const Json& object, const char* key, std::string& field) {
  // The field is its own fallback. The helper copies it into a new string before the assignment,
  // so the overlap does no harm.
  field = settings_json_string(object, key, field);
}

// Any integer in the signed 64-bit range; its low 32 bits as a signed value.
void read_low_i32(const Json& object, const char* key, std::int32_t& field) {
  auto it = object.find(key);
  if (it == object.end()) return;
  std::uint64_t bits = 0;
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // as well, so this test must come first for the range check to apply.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return;
    bits = value;
  } else if (it->is_number_integer()) {
    bits = static_cast<std::uint64_t>(it->get<std::int64_t>());
  } else {
    return;
  }
  // 4294967596 is 2^32 + 300 and gives 300; 4294967295 gives -1, which normalize_settings later
  // turns into the default when the field is a timeout.
  field = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xffffffffu));
}

void read_launcher_kind(const Json& object, records::LauncherKind& field) {
  auto it = object.find("launcher_kind");
  if (it == object.end() || !it->is_string()) return;
  // Only the file's word is lowered, so the words in kLauncherKinds must be lower case to match.
  // An unknown word keeps the kind already set.
  const std::string word = base::ascii_lower(it->get_ref<const std::string&>());
  for (const auto& row : records::kLauncherKinds) {
    if (word == row.word) {
      field = row.kind;
      return;
    }
  }
}

void read_memory(const Json& object, records::InstallerSettings& settings) {
  auto it = object.find("minecraft_memory_mib");
  if (it != object.end() && it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    // Too large a value is ignored here, not cut to its low bits: 4294967296 leaves the default of
    // 5120 instead of giving 0. Negative and fractional numbers already fail the unsigned test.
    if (value <= std::numeric_limits<std::uint32_t>::max())
      settings.minecraft_memory_mib = static_cast<std::uint32_t>(value);
  }
  auto ram = object.find("system_ram_bytes");
  // The null that settings_file_text writes for an unknown total is not a number, so the field
  // stays empty and survives a save and a load.
  if (ram != object.end() && ram->is_number_unsigned()) settings.system_ram_bytes = ram->get<std::uint64_t>();
}

records::InstallerSettings settings_from_document(const Json& object) {
  // The readers below leave a field alone when they find nothing usable, so the record has to hold
  // the defaults before they run.
  records::InstallerSettings settings = default_settings();
  {
    // The channel is settled before the URLs because their fallbacks depend on it: a beta file
    // without modpack_url gets an empty one, not the release archive. A missing or non-string
    // channel counts as release.
    auto it = object.find("archive_channel");
    settings.archive_channel =
        strict_channel(it != object.end() && it->is_string() ? it->get<std::string>() : "");
  }
  settings.remote_version_url =
      settings_json_string(object, "remote_version_url", default_version_url(settings.archive_channel));
  settings.modpack_url =
      settings_json_string(object, "modpack_url", default_modpack_url(settings.archive_channel));
  read_text(object, "minecraft_dir", settings.minecraft_dir);
  read_launcher_kind(object, settings.launcher_kind);
  read_bool(object, "launcher_selection_confirmed", settings.launcher_selection_confirmed);
  read_text(object, "launcher_data_root", settings.launcher_data_root);
  read_memory(object, settings);
  read_bool(object, "minecraft_memory_customized", settings.minecraft_memory_customized);
  read_text(object, "forge_installer_name", settings.forge_installer_name);
  read_bool(object, "install_forge", settings.install_forge);
  read_text(object, "java_path", settings.java_path);
  // A password present in the file is taken, but the next save writes an empty one in its place.
  read_text(object, "archive_password", settings.archive_password);
  read_bool(object, "prefer_7z", settings.prefer_7z);
  read_text(object, "seven_zip_path", settings.seven_zip_path);
  read_text(object, "local_archive_path", settings.local_archive_path);
  // The two lists are assigned outright, so a missing key gives an empty list.
  settings.remote_version_urls = settings_json_string_list(object, "remote_version_urls");
  settings.modpack_urls = settings_json_string_list(object, "modpack_urls");
  read_text(object, "http_proxy", settings.http_proxy);
  read_text(object, "https_proxy", settings.https_proxy);
  read_bool(object, "verify_tls", settings.verify_tls);
  read_low_i32(object, "download_timeout", settings.download_timeout);
  read_low_i32(object, "connect_timeout", settings.connect_timeout);
  read_low_i32(object, "step_delay_ms", settings.step_delay_ms);
  read_low_i32(object, "io_throttle_ms", settings.io_throttle_ms);
  read_bool(object, "show_forge_installer_logs", settings.show_forge_installer_logs);
  read_text(object, "theme", settings.theme);
  read_text(object, "language", settings.language);
  read_bool(object, "daily_update_notifications", settings.daily_update_notifications);
  read_text(object, "last_update_check_date", settings.last_update_check_date);
  read_text(object, "last_update_notify_date", settings.last_update_notify_date);

  // The fallbacks above cover only missing or non-string values; a stored "" is a string and gets
  // past them, so blank URLs are filled in here along with the legacy ones. In the beta channel a
  // blank URL stays blank and a legacy one is kept as entered.
  if (settings.archive_channel == "release") {
    if (base::is_blank(settings.remote_version_url) || is_legacy_modpack_url(settings.remote_version_url)) {
      settings.remote_version_url = default_version_url("release");
    }
    if (base::is_blank(settings.modpack_url) || is_legacy_modpack_url(settings.modpack_url)) {
      settings.modpack_url = default_modpack_url("release");
    }
  }
  return settings;
}

}  // namespace

std::string settings_path() { return settings_path_in(kSettingsFolderName); }

std::string legacy_settings_path() { return settings_path_in(kLegacySettingsFolderName); }

// Fields not assigned here keep the record type's own initial values. The channel word and the two
// URLs must agree, so all three are the release ones.
records::InstallerSettings default_settings() {
  records::InstallerSettings settings;
  settings.minecraft_dir = default_minecraft_dir();
  settings.launcher_kind = records::LauncherKind::official;
  settings.launcher_selection_confirmed = false;
  settings.minecraft_memory_mib = kDefaultMemoryMib;
  settings.minecraft_memory_customized = false;
  // Empty means the total is unknown; validation then checks only the minimum allocation.
  settings.system_ram_bytes.reset();
  settings.remote_version_url = default_version_url("release");
  settings.modpack_url = default_modpack_url("release");
  settings.archive_channel = "release";
  settings.install_forge = true;
  settings.prefer_7z = false;
  settings.verify_tls = true;
  settings.download_timeout = kDefaultDownloadTimeout;
  settings.connect_timeout = kDefaultConnectTimeout;
  settings.step_delay_ms = 0;
  settings.io_throttle_ms = 0;
  settings.show_forge_installer_logs = false;
  settings.theme = "auto";
  settings.language = "en";
  settings.daily_update_notifications = false;
  return settings;
}

records::InstallerSettings read_settings_file() {
  auto text = read_utf8_file(settings_path());
  // The older file counts only while the current one gives no text. Saving goes to the current
  // path, so after the first save the older file is no longer consulted as long as the new one
  // stays readable.
  if (!text) text = read_utf8_file(legacy_settings_path());
  if (!text) return default_settings();
  return settings_from_text(*text);
}

records::InstallerSettings settings_from_text(std::string_view text) {
  // A byte-order mark is not JSON white space (the parser would skip it).
  if (text.starts_with("\xEF\xBB\xBF") || !base::is_valid_utf8(text)) return default_settings();
  // The last argument turns exceptions off: a syntax error yields a discarded value, which the
  // next line maps to the defaults, as it does valid JSON of another kind such as [] or 3.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return default_settings();
  // Normalising comes last because the readers check only the kind of a value: a timeout of 0 or a
  // blank theme gets through them.
  return normalize_settings(settings_from_document(document));
}

// Works on its own copy and leaves the URLs alone; blank release URLs are filled in on loading and
// in effective_settings.
records::InstallerSettings normalize_settings(records::InstallerSettings settings) {
  settings.archive_channel = normalize_channel(settings.archive_channel);
  // Only the lower end is checked: 0 and -1 become 300, while a large positive value stays.
  if (settings.download_timeout <= 0) settings.download_timeout = kDefaultDownloadTimeout;
  if (settings.connect_timeout <= 0) settings.connect_timeout = kDefaultConnectTimeout;
  // Both delays are forced to zero, so whatever the file holds for them does not outlive loading
  // or saving.
  settings.step_delay_ms = 0;
  settings.io_throttle_ms = 0;
  // A non-blank folder is kept exactly as typed, surrounding spaces included; effective_settings
  // resolves it for a run.
  if (base::is_blank(settings.minecraft_dir)) settings.minecraft_dir = default_minecraft_dir();
  if (base::is_blank(settings.theme)) settings.theme = "auto";
  // A blank language is no choice yet: the interface follows the system's.
  if (base::is_blank(settings.language)) settings.language.clear();
  settings.last_update_check_date = base::trim_copy(settings.last_update_check_date);
  settings.last_update_notify_date = base::trim_copy(settings.last_update_notify_date);
  return settings;
}

// Writes the fields as they are, apart from the password; a new field needs a line here and a
// matching reader in settings_from_document, under the same key.
std::string settings_file_text(const records::InstallerSettings& settings) {
  Json object = Json::object();
  object["archive_channel"] = settings.archive_channel;
  object["archive_password"] = "";  // never stored
  object["connect_timeout"] = settings.connect_timeout;
  object["daily_update_notifications"] = settings.daily_update_notifications;
  object["download_timeout"] = settings.download_timeout;
  object["forge_installer_name"] = settings.forge_installer_name;
  object["http_proxy"] = settings.http_proxy;
  object["https_proxy"] = settings.https_proxy;
  object["install_forge"] = settings.install_forge;
  object["io_throttle_ms"] = settings.io_throttle_ms;
  object["java_path"] = settings.java_path;
  object["language"] = settings.language;
  object["last_update_check_date"] = settings.last_update_check_date;
  object["last_update_notify_date"] = settings.last_update_notify_date;
  object["launcher_data_root"] = settings.launcher_data_root;
  object["launcher_kind"] = std::string(records::launcher_kind_word(settings.launcher_kind));
  object["launcher_selection_confirmed"] = settings.launcher_selection_confirmed;
  object["local_archive_path"] = settings.local_archive_path;
  object["minecraft_dir"] = settings.minecraft_dir;
  object["minecraft_memory_customized"] = settings.minecraft_memory_customized;
  object["minecraft_memory_mib"] = settings.minecraft_memory_mib;
  object["modpack_url"] = settings.modpack_url;
  object["modpack_urls"] = json_array_of_strings(settings.modpack_urls);
  object["prefer_7z"] = settings.prefer_7z;
  object["remote_version_url"] = settings.remote_version_url;
  object["remote_version_urls"] = json_array_of_strings(settings.remote_version_urls);
  object["seven_zip_path"] = settings.seven_zip_path;
  object["show_forge_installer_logs"] = settings.show_forge_installer_logs;
  object["step_delay_ms"] = settings.step_delay_ms;
  // Null keeps the key in the file and sets an unknown total apart from a total of 0.
  object["system_ram_bytes"] = settings.system_ram_bytes ? Json(*settings.system_ram_bytes) : Json(nullptr);
  object["theme"] = settings.theme;
  object["verify_tls"] = settings.verify_tls;
  // The object keeps its keys in byte order; invalid UTF-8 is written as U+FFFD.
  return object.dump(2, ' ', false, Json::error_handler_t::replace);
}

Status write_settings_file(const records::InstallerSettings& settings) {
  // The caller's record is not updated and may differ from the stored one: a download timeout of 0
  // is saved as 300.
  const records::InstallerSettings normalized = normalize_settings(settings);
  const fs::path path = base::path_from_utf8(settings_path());
  if (path.has_parent_path()) {
    // The folder has to exist before the replacement, which goes through a temporary sibling in
    // it. A failure here ends the save before the settings file is touched.
    if (auto made = ensure_dir(path.parent_path()); !made.ok()) return made;
  }
  const std::string text = settings_file_text(normalized);
  // Loading would take a larger file for absent and start from the defaults.
  if (text.size() > kSettingsFileLimit) {
    // The message gives sizes in MiB: 4718592 bytes read as 4.5 against a limit of 4. A text of
    // exactly the limit is still saved.
    constexpr double kMib = 1024.0 * 1024.0;
    return fail(fmt::format(fmt::runtime(msg::kSettingsTooLarge), base::path_text(path),
                            fmt::format("{:.1f}", static_cast<double>(text.size()) / kMib),
                            fmt::format("{:.0f}", static_cast<double>(kSettingsFileLimit) / kMib)));
  }
  platform::ReplaceOptions options;
  // Owner read and write only; a proxy URL in the settings can carry a user name and password.
  options.mode = 0600;
  options.exact_mode = true;
  return platform::replace_file_contents(path, text, options);
}

// Expects a normalised record: timeouts are copied unchecked, and the channel is compared
// untrimmed, so " beta " would count as release here. The input is not changed and nothing is
// saved.
records::InstallerSettings effective_settings(const records::InstallerSettings& settings) {
  records::InstallerSettings effective = settings;
  effective.archive_channel = strict_channel(settings.archive_channel);
  if (effective.archive_channel == "release") {
    if (base::is_blank(effective.remote_version_url))
      effective.remote_version_url = default_version_url("release");
    if (base::is_blank(effective.modpack_url)) effective.modpack_url = default_modpack_url("release");
  }
  // The folder is looked up at this moment; if none is found, the trimmed text stays, so a run can
  // still create it.
  effective.minecraft_dir = normalize_minecraft_dir_text(settings.minecraft_dir);
  return effective;
}

// " BETA " gives "beta"; "beta2" and an empty text give "release".
std::string normalize_channel(std::string_view channel) { return strict_channel(base::trim(channel)); }

}  // namespace zr::settings
