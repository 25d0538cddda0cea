#pragma once
// One path for every message from the page, shared by the shells: read the
// envelope, check the caller and the grants, send "plugin:" commands to the
// shell and every other name to the program's dispatcher, and answer once.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "shell/common/envelope.h"
#include "shell/common/shell_commands.h"

namespace zr::shell {

// The program's command handler: false when the name is none of its
// commands; otherwise `respond` is called exactly once, from any thread.
using ProgramHandler = std::function<bool(std::string_view name, const nlohmann::json& args,
                                          std::function<void(Answer)> respond)>;

// Receives the answer envelope's text; may be called from any thread.
using SendReply = std::function<void(std::string)>;

// Handles one raw message. A message without a usable id cannot be answered
// and is dropped (returns false); every other message is answered once.
bool handle_page_message(const config::AppContext& context, std::string_view raw,
                         const config::Caller& caller, WindowControl& window, EventSubscriptions& events,
                         const ProgramHandler& program, const SendReply& send);

// A new random page token for one shell run: 64 lower-case hex digits (256 bits).
std::string make_page_token();

}  // namespace zr::shell
