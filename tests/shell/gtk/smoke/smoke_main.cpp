// ziduravadurer-setup-smoke: the program with the smoke harness hooked in,
// for the window test and the start-up benchmark only; never shipped.
//   --shell-smoke-report=<file>  write the report of the loaded page, then close
//   --shell-smoke-hold=<file>    write what the page shows and where its title
//                                bar's controls are, and keep the window open
//   --shell-smoke-drip=<file>    time a command while a plan waits on the
//                                version source (a slow one), then close
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "shell/gtk/gtk_shell.h"
#include "tests/shell/gtk/smoke/gtk_smoke.h"

int main(int argc, char** argv) {
  zr::shell::gtk::mark_process_start();
  zr::shell::gtk::GtkShellOptions options;
  std::vector<std::string> args;
  constexpr std::string_view kSmoke = "--shell-smoke-report=";
  constexpr std::string_view kHold = "--shell-smoke-hold=";
  constexpr std::string_view kDrip = "--shell-smoke-drip=";
  using zr::shell::gtk::SmokeMode;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::pair<std::string_view, SmokeMode>> smoke;
    if (arg.starts_with(kSmoke)) smoke.emplace(kSmoke, SmokeMode::report);
    if (arg.starts_with(kHold)) smoke.emplace(kHold, SmokeMode::hold);
    if (arg.starts_with(kDrip)) smoke.emplace(kDrip, SmokeMode::drip);
    if (smoke) {
      const std::string report(arg.substr(smoke->first.size()));
      options.before_first_load = [report, mode = smoke->second](zr::shell::gtk::GtkShell& shell) {
        zr::shell::gtk::start_smoke_run(shell, report, mode);
      };
      continue;  // never seen by the flag reader
    }
    args.emplace_back(arg);
  }
  zr::shell::gtk::GtkShell shell(std::move(options));
  return zr::app::run(shell, args);
}
