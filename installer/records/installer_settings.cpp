/*
 * Converts the settings record to and from JSON by way of two parallel tables:
 * kInstallerSettingsKeys names each field and kFields holds its reader and writer at the same
 * position. The object form finds the position by key, the array form uses the element index, and
 * the writer walks both tables in order. Reading fills a local record and returns it only when
 * every check has passed, so a caller never sees a half-read one.
 */
#include "installer/records/installer_settings.h"

#include <bitset>

#include "installer/json/writer.h"

namespace zr::records {

// The position of a key is its field id. Inserting or moving one means changing kFields in the
// same way and, near the start, the range in has_default; otherwise values land in the wrong
// member.
const std::array<std::string_view, kInstallerSettingsFieldCount> kInstallerSettingsKeys = {
    "minecraftDir",
    "launcherKind",
    "launcherSelectionConfirmed",
    "launcherDataRoot",
    "minecraftMemoryMib",
    "minecraftMemoryCustomized",
    "systemRamBytes",
    "remoteVersionUrl",
    "modpackUrl",
    "archiveChannel",
    "forgeInstallerName",
    "installForge",
    "javaPath",
    "archivePassword",
    "prefer7z",
    "sevenZipPath",
    "localArchivePath",
    "remoteVersionUrls",
    "modpackUrls",
    "httpProxy",
    "httpsProxy",
    "verifyTls",
    "downloadTimeoutSec",
    "connectTimeoutSec",
    "stepDelayMs",
    "ioThrottleMs",
    "showForgeInstallerLogs",
    "theme",
    "language",
    "dailyUpdateNotifications",
    "lastUpdateCheckDate",
    "lastUpdateNotifyDate",
};

namespace {

using json::Value;
using S = InstallerSettings;

// One field: how its value is read into the record and written from it.
struct Field {
  // Plain function pointers, so the table needs no captured state; the templates below generate
  // one function per member.
  Status (*read)(S&, const Value&);
  void (*write)(std::string&, const S&);
};

// The member pointer and the reader are template arguments, which gives each instance the exact
// signature of Field::read. The member is assigned only after the reader succeeds, so a failure
// leaves it unchanged.
template <auto Member, auto Reader>
Status read_into(S& s, const Value& v) {
  auto r = Reader(v);
  if (!r.ok()) return std::move(r).take_failure();
  s.*Member = std::move(r).value();
  return {};
}

template <auto Member>
void write_text(std::string& out, const S& s) {
  json::write_string(out, s.*Member);
}
template <auto Member>
void write_bool(std::string& out, const S& s) {
  json::write_bool(out, s.*Member);
}
template <auto Member>
void write_uint(std::string& out, const S& s) {
  json::write_uint(out, s.*Member);
}
template <auto Member>
void write_int(std::string& out, const S& s) {
  json::write_int(out, s.*Member);
}
template <auto Member>
void write_list(std::string& out, const S& s) {
  json::write_string_list(out, s.*Member);
}

// Pairs the reader and writer of one type, so that a table row cannot mix the two by accident.
// Fields without such a helper spell out both functions in kFields.
template <auto Member>
constexpr Field text_field() {
  return {read_into<Member, json::read_string>, write_text<Member>};
}
template <auto Member>
constexpr Field bool_field() {
  return {read_into<Member, json::read_bool>, write_bool<Member>};
}
template <auto Member>
constexpr Field i32_field() {
  return {read_into<Member, json::read_i32>, write_int<Member>};
}
template <auto Member>
constexpr Field list_field() {
  return {read_into<Member, json::read_string_list>, write_list<Member>};
}

// The kind travels as its word, so it needs the enum's own writer rather than one of the
// templates.
void write_kind(std::string& out, const S& s) { launcher_kind_to_json(out, s.launcher_kind); }
void write_ram(std::string& out, const S& s) {
  // write_uint takes a plain number while the member is an optional, hence the lambda for the
  // number inside.
  json::write_optional(out, s.system_ram_bytes,
                       [](std::string& o, std::uint64_t v) { json::write_uint(o, v); });
}

// In declaration order; index = position in kInstallerSettingsKeys.
const std::array<Field, kInstallerSettingsFieldCount> kFields = {{
    text_field<&S::minecraft_dir>(),
    {read_into<&S::launcher_kind, launcher_kind_from_json>, write_kind},
    bool_field<&S::launcher_selection_confirmed>(),
    text_field<&S::launcher_data_root>(),
    {read_into<&S::minecraft_memory_mib, json::read_u32>, write_uint<&S::minecraft_memory_mib>},
    bool_field<&S::minecraft_memory_customized>(),
    {read_into<&S::system_ram_bytes, json::read_optional_u64>, write_ram},
    text_field<&S::remote_version_url>(),
    text_field<&S::modpack_url>(),
    text_field<&S::archive_channel>(),
    text_field<&S::forge_installer_name>(),
    bool_field<&S::install_forge>(),
    text_field<&S::java_path>(),
    text_field<&S::archive_password>(),
    bool_field<&S::prefer_7z>(),
    text_field<&S::seven_zip_path>(),
    text_field<&S::local_archive_path>(),
    list_field<&S::remote_version_urls>(),
    list_field<&S::modpack_urls>(),
    text_field<&S::http_proxy>(),
    text_field<&S::https_proxy>(),
    bool_field<&S::verify_tls>(),
    i32_field<&S::download_timeout>(),
    i32_field<&S::connect_timeout>(),
    i32_field<&S::step_delay_ms>(),
    i32_field<&S::io_throttle_ms>(),
    bool_field<&S::show_forge_installer_logs>(),
    text_field<&S::theme>(),
    text_field<&S::language>(),
    bool_field<&S::daily_update_notifications>(),
    text_field<&S::last_update_check_date>(),
    text_field<&S::last_update_notify_date>(),
}};

// Positions 1-6 may be absent; their defaults are the record's member defaults.
constexpr bool has_default(std::size_t id) { return id >= 1 && id <= 6; }

constexpr std::string_view kStructName = "struct InstallerSettings";

}  // namespace

std::optional<std::size_t> installer_settings_field_id(std::string_view key) {
  for (std::size_t i = 0; i < kInstallerSettingsKeys.size(); ++i) {
    // Exact comparison: "javaPath" gives 12, "javapath" gives none.
    if (kInstallerSettingsKeys[i] == key) return i;
  }
  return std::nullopt;
}

void installer_settings_to_json(std::string& out, const InstallerSettings& settings) {
  json::ObjectWriter object(out);
  // Both tables are read at the same index, and the output order is the table order, whatever
  // order the settings were read in.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    kFields[i].write(object.key(kInstallerSettingsKeys[i]), settings);
  }
  object.finish();
}

Result<InstallerSettings> installer_settings_from_json(const json::Value& object) {
  if (!object.is_object()) return fail(json::invalid_type(object, kStructName));
  InstallerSettings settings;
  // Tells a missing key from one that was present with a default value: installForge set to false
  // is accepted, but leaving it out is an error.
  std::bitset<kInstallerSettingsFieldCount> seen;
  // nlohmann's object keeps its keys sorted, which is the visiting order wanted.
  for (const auto& [key, value] : object.items()) {
    auto id = installer_settings_field_id(key);
    // Unknown keys are skipped before their value is looked at, so it may have any type.
    if (!id) continue;
    // A bad value ends the reading at once, before missing keys are considered. With several bad
    // values, the one whose key sorts first is reported.
    if (auto status = kFields[*id].read(settings, value); !status.ok())
      return std::move(status).take_failure();
    seen.set(*id);
  }
  // Runs in declaration order, so an empty object reports "minecraftDir". An object lacking only
  // "launcherKind" passes, since position 1 has a default.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen.test(i) && !has_default(i)) return fail(json::missing_field(kInstallerSettingsKeys[i]));
  }
  return settings;
}

Result<InstallerSettings> installer_settings_from_seq(const json::Value& array) {
  if (!array.is_array()) return fail(json::invalid_type(array, kStructName));
  InstallerSettings settings;
  const std::size_t count = array.size();
  // The second bound keeps array[i] within a short array, the first keeps kFields[i] within the
  // table when the array is too long. Wrong types are therefore reported before a wrong length.
  for (std::size_t i = 0; i < kFields.size() && i < count; ++i) {
    if (auto status = kFields[i].read(settings, array[i]); !status.ok())
      return std::move(status).take_failure();
  }
  if (count < kFields.size()) {
    // Positions 1-6 would fall back to their defaults, so a short array first
    // misses position 7 (or position 0 when it is empty).
    std::size_t missing = count;
    // With 3 elements, positions 3 to 6 could be defaulted, so 7 is the first one truly missing
    // and is the number reported. Zero elements report 0 and 20 report 20, because from position 7
    // on each field is required.
    if (count >= 1 && count <= 7) missing = 7;
    // The 32 in the text is written out and does not follow kInstallerSettingsFieldCount, so a new
    // field means changing it here too.
    return fail(json::invalid_length(missing, "struct InstallerSettings with 32 elements"));
  }
  // Surplus elements are refused with the full count: 33 values report 33, though the first 32
  // were read without error.
  if (count > kFields.size()) return fail(json::invalid_length(count, "fewer elements in array"));
  return settings;
}

Result<InstallerSettings> installer_settings_from_value(const json::Value& value) {
  // Dispatches on the JSON type alone; a string, number, boolean or null gets the same type error
  // that the two readers give for a wrong form.
  if (value.is_object()) return installer_settings_from_json(value);
  if (value.is_array()) return installer_settings_from_seq(value);
  return fail(json::invalid_type(value, kStructName));
}

}  // namespace zr::records
