/*
 * Plain value records that carry the answers of the environment commands, together with the
 * functions that append them to a string as JSON. The defaulted comparisons go member by member,
 * so two records are equal only when every field agrees, including the order of list entries.
 */
#pragma once
// Records of validate_paths, scan_environment, resolve_mc_dir and
// ensure_ziduravadurer_server_entry.
#include <optional>
#include <string>
#include <vector>

#include "installer/records/installer_settings.h"

namespace zr::records {

// Answer of validate_paths.
struct PathValidation {
  // Starts out true and is independent of `errors`: the writer outputs both as they stand, so
  // whoever adds an error has to set this too.
  bool ok = true;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  bool operator==(const PathValidation&) const = default;
};

// Answer of scan_environment.
struct EnvironmentScan {
  std::string default_minecraft_dir;
  std::string config_path;
  bool has_settings_file = false;
  InstallerSettings settings;
  std::string local_version;
  std::string java_detected;
  bool has_progress_file = false;

  bool operator==(const EnvironmentScan&) const = default;
};

// Answer of resolve_mc_dir.
struct McDirResolution {
  std::string user_selected_dir;
  // An empty optional is distinct from an empty string, and the writer hands it on as an optional.
  std::optional<std::string> mc_dir;
  std::optional<std::string> message;

  bool operator==(const McDirResolution&) const = default;
};

// Answer of ensure_ziduravadurer_server_entry.
struct ServerEntryResult {
  std::string mc_dir;
  bool updated = false;

  bool operator==(const ServerEntryResult&) const = default;
};

void path_validation_to_json(std::string& out, const PathValidation& validation);
void environment_scan_to_json(std::string& out, const EnvironmentScan& scan);
void mc_dir_resolution_to_json(std::string& out, const McDirResolution& resolution);
void server_entry_result_to_json(std::string& out, const ServerEntryResult& result);

}  // namespace zr::records
