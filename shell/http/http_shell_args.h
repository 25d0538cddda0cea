#pragma once
// The loopback shell's own flags, taken out of the command line before the
// rest goes to the program's start-up.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/host/host.h"

namespace zr::shell::http {

struct HttpShellOptions {
  int port = 0;                                   // --port N; 0: any free port
  std::optional<host::MonitorInfo> fake_monitor;  // --fake-monitor WxH@SCALE; none: no monitor
  std::optional<std::string> fake_picker;         // --fake-picker PATH; none: the picker is cancelled
  // --request-deadline-ms N: the time a client has to send one whole request
  std::chrono::milliseconds request_deadline{10000};
};

struct HttpShellCommandLine {
  HttpShellOptions options;
  std::vector<std::string> program_args;  // everything else, in order
  bool help = false;                      // --help or -h: print the usage and start nothing
};

// Splits the arguments after the program path. The value of a program flag
// is passed on even when it looks like one of the shell's flags.
Result<HttpShellCommandLine> parse_http_shell_args(const std::vector<std::string>& args);

// What --help prints: the shell's flags and the program's.
std::string http_shell_usage();

// "1920x1080@1.5" -> physical size and scale factor.
Result<host::MonitorInfo> parse_fake_monitor(const std::string& text);

}  // namespace zr::shell::http
