// ziduravadurer-setup: the program, window `main` on WebKitGTK.
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_smoke.h"

int main(int argc, char** argv) {
  zr::shell::gtk::mark_process_start();
  zr::shell::gtk::GtkShellOptions options;
  std::vector<std::string> args;
  constexpr std::string_view kSmoke = "--shell-smoke-report=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kSmoke)) {
      options.smoke_report = std::string(arg.substr(kSmoke.size()));
      continue;  // a test switch, never seen by the flag reader
    }
    args.emplace_back(arg);
  }
  zr::shell::gtk::GtkShell shell(std::move(options));
  return zr::app::run(shell, args);
}
