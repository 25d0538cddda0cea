/*
 * Reads an install request from JSON and writes the plan, its steps and the final result back as
 * JSON. The object and the array form of a request share read_request_field, which selects the
 * member by its position in kRequestKeys. The first failure ends the reading and is returned in
 * place of a request.
 */
#include "installer/records/install_records.h"

#include <array>
#include <bitset>

#include "installer/json/writer.h"

namespace zr::records {
namespace {

using json::Value;

// The positions are the ids in read_request_field, the bits of `seen` and the element order of the
// array form, so all of these change together.
constexpr std::array<std::string_view, 4> kRequestKeys = {"action", "settings", "skipSteps",
                                                          "forceReinstall"};

Status read_request_field(InstallRequest& request, std::size_t id, const Value& value) {
  switch (id) {
    case 0: {
      auto action = install_action_from_value(value);
      if (!action.ok()) return std::move(action).take_failure();
      request.action = action.value();
      return {};
    }
    case 1: {
      auto settings = installer_settings_from_value(value);
      if (!settings.ok()) return std::move(settings).take_failure();
      request.settings = std::move(settings).value();
      return {};
    }
    case 2: {
      auto steps = json::read_u8_list(value);
      if (!steps.ok()) return std::move(steps).take_failure();
      request.skip_steps = std::move(steps).value();
      return {};
    }
    // Reached with id 3, forceReinstall; both callers stop at kRequestKeys.size(), so no higher id
    // arrives.
    default: {
      auto force = json::read_bool(value);
      if (!force.ok()) return std::move(force).take_failure();
      request.force_reinstall = force.value();
      return {};
    }
  }
}

Result<InstallRequest> request_from_object(const Value& object) {
  InstallRequest request;
  // Records which keys were present, because a default such as InstallAction::install looks the
  // same as a value that was read.
  std::bitset<4> seen;
  for (const auto& [key, value] : object.items()) {
    for (std::size_t id = 0; id < kRequestKeys.size(); ++id) {
      // A key that matches no entry runs through the loop without effect, which is how unknown
      // keys are skipped.
      if (kRequestKeys[id] != key) continue;
      if (auto status = read_request_field(request, id, value); !status.ok()) {
        return std::move(status).take_failure();
      }
      seen.set(id);
    }
  }
  // Only the first two keys are required; without the others, skip_steps stays empty and
  // force_reinstall false. With both required keys missing, "action" is the one reported.
  if (!seen.test(0)) return fail(json::missing_field("action"));
  if (!seen.test(1)) return fail(json::missing_field("settings"));
  return request;
}

Result<InstallRequest> request_from_array(const Value& array) {
  InstallRequest request;
  const std::size_t count = array.size();
  // Elements are read before the length is judged, so a wrong type among the first four is
  // reported ahead of a wrong count.
  for (std::size_t id = 0; id < kRequestKeys.size() && id < count; ++id) {
    if (auto status = read_request_field(request, id, array[id]); !status.ok()) {
      return std::move(status).take_failure();
    }
  }
  // Two elements suffice: [action, settings] passes with the defaults for the rest, while an array
  // of one fails with length 1.
  if (count < 2) return fail(json::invalid_length(count, "struct InstallRequest with 4 elements"));
  // A fifth element is refused rather than ignored, unlike an unknown key in the object form.
  if (count > kRequestKeys.size()) return fail(json::invalid_length(count, "fewer elements in array"));
  return request;
}

}  // namespace

Result<InstallRequest> install_request_from_json(const json::Value& value) {
  if (value.is_object()) return request_from_object(value);
  if (value.is_array()) return request_from_array(value);
  return fail(json::invalid_type(value, "struct InstallRequest"));
}

void install_step_to_json(std::string& out, const InstallStep& step) {
  json::ObjectWriter(out)
      .uint("index", step.index)
      .text("name", step.name)
      .boolean("enabled", step.enabled)
      .finish();
}

void install_plan_to_json(std::string& out, const InstallPlan& plan) {
  json::ObjectWriter object(out);
  install_action_to_json(object.key("action"), plan.action);
  // The list and the action are written through key(), between other members, so these statements
  // must keep their order.
  json::write_list(object.key("steps"), plan.steps, install_step_to_json);
  object.text("localVersion", plan.local_version)
      .text("onlineVersion", plan.online_version)
      .boolean("upToDate", plan.up_to_date)
      .boolean("requiresConfirmation", plan.requires_confirmation)
      .text_list("warnings", plan.warnings)
      .finish();
}

void operation_result_to_json(std::string& out, const OperationResult& result) {
  json::ObjectWriter(out)
      .boolean("success", result.success)
      .text("message", result.message)
      .boolean("requiresConfirmation", result.requires_confirmation)
      .boolean("cancelled", result.cancelled)
      .finish();
}

}  // namespace zr::records
