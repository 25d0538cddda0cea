// ziduravadurer-http-shell: the program's start-up and back end behind a
// loopback HTTP server, for end-to-end tests. Never shipped.
#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/startup.h"
#include "shell/http/http_shell.h"
#include "shell/http/http_shell_args.h"

namespace {

int run_shell(int argc, char** argv) {
#ifndef _WIN32
  // Blocked before any thread starts, so only the shell's signal thread takes them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
#endif

  std::vector<std::string> args(argv + 1, argv + argc);
  auto command_line = zr::shell::http::parse_http_shell_args(args);
  if (!command_line.ok()) {
    std::fprintf(stderr, "ziduravadurer-http-shell: %s\n", command_line.error().c_str());
    return 2;
  }
  if (command_line.value().help) {
    std::fputs(zr::shell::http::http_shell_usage().c_str(), stdout);
    return 0;
  }
  zr::shell::http::HttpShell shell(command_line.value().options);
  return zr::app::run(shell, command_line.value().program_args);
}

}  // namespace

// A test that starts the shell reads why it ended, never a bare abort.
int main(int argc, char** argv) {
  try {
    return run_shell(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ziduravadurer-http-shell: %s\n", e.what());
  } catch (...) {
    std::fputs("ziduravadurer-http-shell: an unknown exception ended the program\n", stderr);
  }
  return 1;
}
