// ziduravadurer-setup-smoke: the program with the smoke harness hooked in,
// for the window test and the start-up benchmark only; never shipped.
//   --shell-smoke-report=<file>  write the report of the loaded page, then close
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "shell/gtk/gtk_shell.h"
#include "tests/shell/gtk/smoke/gtk_smoke.h"

int main(int argc, char** argv) {
  zr::shell::gtk::mark_process_start();
  zr::shell::gtk::GtkShellOptions options;
  std::vector<std::string> args;
  constexpr std::string_view kSmoke = "--shell-smoke-report=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kSmoke)) {
      const std::string report(arg.substr(kSmoke.size()));
      options.before_first_load = [report](zr::shell::gtk::GtkShell& shell) {
        zr::shell::gtk::start_smoke_run(shell, report);
      };
      continue;  // never seen by the flag reader
    }
    args.emplace_back(arg);
  }
  zr::shell::gtk::GtkShell shell(std::move(options));
  return zr::app::run(shell, args);
}
