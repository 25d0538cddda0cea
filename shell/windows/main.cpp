// ziduravadurer-setup.exe: the program, window `main` in the WebView2 runtime.
#include "shell/windows/win32.h"
// win32.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "base/text.h"
#include "shell/windows/windows_shell.h"

int main() {
  // The arguments as UTF-8, whatever the code page: Windows gives them in UTF-16.
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(zr::base::path_text(std::filesystem::path(wide[i])));
    LocalFree(wide);
  }
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  zr::shell::windows::WindowsShell shell;
  return zr::app::run(shell, args);
}
