/*
 * Appends the answers about paths, the environment, the Minecraft folder and the server entry to a
 * string as JSON objects. Each function drives one ObjectWriter, whose calls fix the order of the
 * keys, and ends it with finish().
 */
#include "installer/records/environment_records.h"

#include "installer/json/writer.h"

namespace zr::records {

void path_validation_to_json(std::string& out, const PathValidation& validation) {
  json::ObjectWriter(out)
      .boolean("ok", validation.ok)
      .text_list("errors", validation.errors)
      .text_list("warnings", validation.warnings)
      .finish();
}

void environment_scan_to_json(std::string& out, const EnvironmentScan& scan) {
  json::ObjectWriter object(out);
  object.text("defaultMinecraftDir", scan.default_minecraft_dir)
      .text("configPath", scan.config_path)
      .boolean("hasSettingsFile", scan.has_settings_file);
  // key() returns the string to which the nested record is appended, so the chain is split here:
  // the settings object has to be complete before localVersion is written.
  installer_settings_to_json(object.key("settings"), scan.settings);
  object.text("localVersion", scan.local_version)
      .text("javaDetected", scan.java_detected)
      .boolean("hasProgressFile", scan.has_progress_file)
      .finish();
}

void mc_dir_resolution_to_json(std::string& out, const McDirResolution& resolution) {
  json::ObjectWriter(out)
      .text("userSelectedDir", resolution.user_selected_dir)
      .opt_text("mcDir", resolution.mc_dir)
      .opt_text("message", resolution.message)
      .finish();
}

void server_entry_result_to_json(std::string& out, const ServerEntryResult& result) {
  json::ObjectWriter(out).text("mcDir", result.mc_dir).boolean("updated", result.updated).finish();
}

}  // namespace zr::records
