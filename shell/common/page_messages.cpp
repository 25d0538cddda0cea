#include "shell/common/page_messages.h"

#include <memory>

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
  const std::int64_t reply_id = r.id;
  const bool handled = program && program(r.cmd, r.args, [send, reply_id](Answer answer) {
                         send(encode_answer(reply_id, answer));
                       });
  if (!handled) send(encode_answer(r.id, {false, msg::command_not_found(r.cmd)}));
  return true;
}

}  // namespace zr::shell
