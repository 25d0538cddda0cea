#pragma once
// Records of plan_install and run_install.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/json/reader.h"
#include "installer/records/enums.h"
#include "installer/records/installer_settings.h"

namespace zr::records {

// Argument `request` of plan_install and run_install.
struct InstallRequest {
  InstallAction action = InstallAction::install;
  InstallerSettings settings;
  std::vector<std::uint8_t> skip_steps;
  bool force_reinstall = false;

  bool operator==(const InstallRequest&) const = default;
};

struct InstallStep {
  std::uint8_t index = 0;
  std::string name;
  bool enabled = true;

  bool operator==(const InstallStep&) const = default;
};

// Answer of plan_install.
struct InstallPlan {
  InstallAction action = InstallAction::install;
  std::vector<InstallStep> steps;
  std::string local_version;
  std::string online_version;
  bool up_to_date = false;
  bool requires_confirmation = false;
  std::vector<std::string> warnings;

  bool operator==(const InstallPlan&) const = default;
};

// Answer of run_install.
struct OperationResult {
  bool success = false;
  std::string message;
  bool requires_confirmation = false;
  bool cancelled = false;

  bool operator==(const OperationResult&) const = default;
};

// Object form (unknown keys skipped) or array form of 2 to 4 elements.
Result<InstallRequest> install_request_from_json(const json::Value& value);

void install_plan_to_json(std::string& out, const InstallPlan& plan);
void install_step_to_json(std::string& out, const InstallStep& step);
void operation_result_to_json(std::string& out, const OperationResult& result);

}  // namespace zr::records
