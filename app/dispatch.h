#pragma once
// The command interface of the back end: one handler for the 18 commands the
// page may call. Each command reads its named arguments, runs its body and
// answers exactly once, with the JSON text of its result or an error text.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zr::host {
class Host;
}
namespace zr::records {
struct LaunchRuntimeState;
}

namespace zr::app {

class InstallerState;
class TaskRunner;

// One answer of a command: ok with the JSON text of the value ("null" for a
// body that gives nothing), or failed with the plain error text.
struct CommandAnswer {
  bool ok = false;
  std::string text;
};

// Receives the single answer of one command; may be called from any thread
// (the asynchronous commands answer from a worker), so shells marshal it.
using Responder = std::function<void(CommandAnswer)>;

// What the commands take besides their JSON arguments. All references outlive
// the dispatcher's use of them (they live for the whole process).
struct CommandContext {
  host::Host& host;
  InstallerState& installer_state;
  const records::LaunchRuntimeState& launch_state;
  TaskRunner& tasks;  // threads of the asynchronous commands
};

// Handles one command. Returns false, without answering, when `name` is not
// one of the 18 commands (exact, case-sensitive); the shell then answers with
// its own error. Otherwise returns true and `respond` is called exactly once,
// now or later from a worker thread. `args` is the parsed argument object;
// any other kind of value counts as an empty object. Arguments are never logged.
//
// The contract for shells: deliver commands on the UI thread and return to the
// event loop at once. Nothing that may wait on the network or on another
// program runs on the delivering thread: run_install and inspect_system, and
// the ordinary commands for which answers_from_worker() is true (plan_install
// reads the online version file; scan_environment and validate_paths may run
// Java), start a worker and answer from it. A shell therefore marshals every
// answer to its UI thread, and answers may come in another order than the
// commands were sent; the page matches them by id.
bool dispatch_command(const CommandContext& context, std::string_view name, const nlohmann::json& args,
                      Responder respond);

// True when the command `name` answers from a worker thread, never before
// dispatch_command returns.
bool answers_from_worker(std::string_view name);

}  // namespace zr::app
