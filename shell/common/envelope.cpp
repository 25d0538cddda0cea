#include "shell/common/envelope.h"

#include <cstdint>

#include "base/text.h"
#include "shell/common/messages.h"

namespace zr::shell {

namespace {

using nlohmann::json;

std::string json_string(std::string_view text) {
  // Back-end texts can carry bytes that are not UTF-8 (paths); replace them
  // rather than fail the whole answer.
  return json(base::lossy_utf8(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<Request> parse_request(std::string_view text, std::optional<std::int64_t>* id_out) {
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return fail(std::string(msg::kMalformedMessage));
  const auto id = message.find("id");
  // An id past the signed 64-bit range could not be echoed as it came (2^64-1
  // would come back as -1): such a message has no usable id.
  if (id == message.end() || !id->is_number_integer() ||
      (id->is_number_unsigned() && id->get<std::uint64_t>() > std::uint64_t{INT64_MAX})) {
    return fail(std::string(msg::kMalformedMessage));
  }
  Request request;
  request.id = id->get<std::int64_t>();
  if (id_out != nullptr) *id_out = request.id;
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail(std::string(msg::kMalformedMessage));
  request.cmd = cmd->get<std::string>();
  const auto args = message.find("args");
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object()) return fail(msg::bad_argument(request.cmd, "args"));
    request.args = std::move(*args);
  }
  return request;
}

std::string encode_answer(std::int64_t id, const Answer& answer) {
  std::string out = "{\"id\":" + std::to_string(id);
  if (answer.ok && json::accept(answer.text)) {
    out += ",\"ok\":true,\"value\":";
    out += answer.text;
  } else {
    out += ",\"ok\":false,\"error\":";
    out += json_string(answer.ok ? "the shell received an answer that is not JSON" : answer.text);
  }
  out += '}';
  return out;
}

std::string encode_event(std::string_view event, std::string_view payload_json) {
  std::string out = "{\"event\":" + json_string(event) + ",\"payload\":";
  out += json::accept(payload_json) ? std::string(payload_json) : std::string("null");
  out += '}';
  return out;
}

}  // namespace zr::shell
