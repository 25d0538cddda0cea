/*
 * Takes a page message through parsing, authorisation and dispatch; a stage that refuses sends its
 * own error and ends the call. Shell commands are answered before the function returns, while
 * program commands may be answered later through the callback.
 */
#include "shell/common/page_messages.h"

#include <memory>
#include <random>

#include "shell/common/messages.h"

namespace zr::shell {

bool handle_page_message(const config::AppContext& context, std::string_view raw,
                         const config::Caller& caller, WindowControl& window, EventSubscriptions& events,
                         const ProgramHandler& program, const SendReply& send) {
  std::optional<std::int64_t> id;
  auto request = parse_request(raw, &id);
  if (!request.ok()) {
    if (id) send(encode_answer(*id, {false, request.error()}));
    return id.has_value();
  }
  const Request& r = request.value();
  const auto route = config::authorize_command(context, r.cmd, caller);
  if (!route.ok()) {
    send(encode_answer(r.id, {false, route.error()}));
    return true;
  }
  if (route.value() == config::CommandRoute::shell) {
    send(encode_answer(r.id, run_shell_command(context, r.cmd, r.args, window, events)));
    return true;
  }
  // The callback may run after this function has returned and `request` is gone, so it holds
  // copies of the id and of `send`.
  const std::int64_t reply_id = r.id;
  const bool handled = program && program(r.cmd, r.args, [send, reply_id](const Answer& answer) {
                         send(encode_answer(reply_id, answer));
                       });
  if (!handled) send(encode_answer(r.id, {false, msg::command_not_found(r.cmd)}));
  return true;
}

std::string make_page_token() {
  std::random_device device;  // the kernel's random source on Linux
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    const unsigned value = device();
    // Four bytes per value, high digit first (0x3f gives "3f"): 8 values * 4 bytes * 2 digits =
    // 64.
    for (int k = 0; k < 4; ++k) {
      token += kHex[(value >> (k * 8 + 4)) & 0xF];
      token += kHex[(value >> (k * 8)) & 0xF];
    }
  }
  return token;
}

}  // namespace zr::shell
