#pragma once
// Start-up of the program: reads the command line, sets up the shared state,
// has the application context built on a thread of its own and hands control
// to a shell until window `main` closes. The native window and the loopback
// test shell both implement Shell and call run().
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.h"
#include "base/result.h"

namespace zr::host {
class Host;
}
namespace zr::config {
struct AppContext;
}

namespace zr::app {

// What start-up installs in the shell.
struct ShellCallbacks {
  // The start-up hook: called once on the UI thread after window `main`
  // exists and before any command is delivered.
  std::function<void(host::Host&)> on_ready;
  // The command handler (dispatch_command bound to the shared state).
  // Returns false when the name is none of the program's commands: the shell
  // then answers on its own. Otherwise the responder is called exactly once.
  std::function<bool(std::string_view name, const nlohmann::json& args, Responder respond)> on_command;
};

// A shell that hosts the back end.
class Shell {
 public:
  virtual ~Shell() = default;

  // The Host of window `main`; valid for the shell's whole lifetime.
  virtual host::Host& host() = 0;

  // Creates window `main` from the context, calls on_ready once, delivers
  // commands to on_command and runs the event loop until window `main` is
  // closed. A failure to start or run the shell is an error text.
  virtual Status run(const config::AppContext& context, ShellCallbacks callbacks) = 0;
};

// Exit codes of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupFailed = 101;

// The whole start-up; `args` are the command-line arguments after the program
// path. Returns the exit code: 0 after window `main` closed, 101 when
// start-up or the shell failed (after a message on standard error).
int run(Shell& shell, const std::vector<std::string>& args);

// Same, from main()'s arguments.
int run(Shell& shell, int argc, char** argv);

}  // namespace zr::app
