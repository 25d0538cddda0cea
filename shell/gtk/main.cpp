// ziduravadurer-setup: the program, window `main` on WebKitGTK.
#include <string>
#include <vector>

#include "app/startup.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/startup_trace.h"

int main(int argc, char** argv) {
  zr::shell::gtk::startup_mark("main");
  zr::shell::gtk::GtkShell shell;
  return zr::app::run(shell, std::vector<std::string>(argv + 1, argv + argc));
}
