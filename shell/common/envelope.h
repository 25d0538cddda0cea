#pragma once
// The page <-> shell wire format, the same for the native window and the
// loopback shell: requests {id,cmd,args}, answers {id,ok,value|error},
// events {event,payload}.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::shell {

struct Request {
  std::int64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

// One answer: ok with the JSON text of the value, or failed with the plain
// error text (the same shape as the dispatcher's answers).
struct Answer {
  bool ok = false;
  std::string text;
};

// Reads a request. `id` must be an integer in the signed 64-bit range and `cmd` a string; `args` is an
// object (absent or null give an empty object). Whenever the message has a
// usable id it is put in *id_out, so a caller can answer even a bad request.
Result<Request> parse_request(std::string_view text, std::optional<std::int64_t>* id_out = nullptr);

// {"id":N,"ok":true,"value":<json>} or {"id":N,"ok":false,"error":"<text>"}.
// An ok answer whose text is not JSON is sent as an error, never as broken JSON.
std::string encode_answer(std::int64_t id, const Answer& answer);

// {"event":"<name>","payload":<json>}; a payload that is not JSON becomes null.
std::string encode_event(std::string_view event, std::string_view payload_json);

}  // namespace zr::shell
