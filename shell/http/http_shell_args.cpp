/*
 * Splits the command line in one pass: the shell's own flags are checked and stored as options,
 * and the rest is passed on in its order as program arguments. The first bad value ends the pass
 * with a failure, so a caller never gets half-filled options.
 */
#include "shell/http/http_shell_args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/launch_options.h"

namespace zr::shell::http {
namespace {

// Succeeds only when the number uses up the whole text, so "80a", " 80" and "+80" are refused, as
// is a value too large for T. After "80a", `out` already holds 80, so use it only when this
// returns true.
template <class T>
bool parse_whole(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<host::MonitorInfo> parse_fake_monitor(const std::string& text) {
  auto x = text.find('x');
  auto at = text.find('@');
  host::MonitorInfo m;
  if (x == std::string::npos || at == std::string::npos || at < x ||
      !parse_whole(std::string_view(text).substr(0, x), m.width) ||
      !parse_whole(std::string_view(text).substr(x + 1, at - x - 1), m.height))
    return fail("--fake-monitor expects WxH@SCALE, e.g. 1920x1080@1.5");
  std::string scale = text.substr(at + 1);
  char* end = nullptr;
  m.scale_factor = std::strtod(scale.c_str(), &end);
  // strtod accepts "inf" and "nan", and NaN would slip past the <= 0 test, hence isfinite. The end
  // check refuses trailing text such as "1.5x".
  if (scale.empty() || end != scale.c_str() + scale.size() || !std::isfinite(m.scale_factor) ||
      m.scale_factor <= 0)
    return fail("--fake-monitor expects WxH@SCALE, e.g. 1920x1080@1.5");
  return m;
}

std::string http_shell_usage() {
  return R"(usage: ziduravadurer-http-shell [shell flags] [program flags]
The program's back end behind a loopback HTTP server, for end-to-end tests. Once
it serves it prints one line with its address and the page's token; it ends on
SIGTERM or SIGINT.

Shell flags:
  --port N                   the port to listen on (0, the default: any free one)
  --fake-monitor WxH@SCALE   the monitor the page sees, e.g. 1920x1080@1.5 (default: none)
  --fake-picker PATH         the folder the folder picker answers (default: cancelled)
  --request-deadline-ms N    the time a client has to send one request (default 10000)
  --help, -h                 this text

Program flags (as the program takes them):
  --minecraft-dir DIR  --local-archive FILE  --archive-url URL  --version-url URL
  --archive-channel release|beta  --action install|uninstall  --auto-run
  --install-forge  --no-forge  --skip-forge  --language CODE  --theme auto|light|dark
  --window-width N  --window-height N  --start-maximized  --always-on-top
)";
}

Result<HttpShellCommandLine> parse_http_shell_args(const std::vector<std::string>& args) {
  HttpShellCommandLine out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool has_value = i + 1 < args.size();
    // Help does not stop the pass, so a bad shell flag after it still fails.
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--port" || arg == "--fake-monitor" || arg == "--fake-picker" ||
        arg == "--request-deadline-ms") {
      if (!has_value) return fail(arg + " needs a value");
      // The next argument is taken as the value even if it looks like a flag. When a flag is
      // repeated, the last value stays.
      const std::string& value = args[++i];
      if (arg == "--port") {
        if (!parse_whole(value, out.options.port) || out.options.port < 0 || out.options.port > 65535)
          return fail("--port expects a number from 0 to 65535");
      } else if (arg == "--request-deadline-ms") {
        int ms = 0;
        if (!parse_whole(value, ms) || ms <= 0)
          return fail("--request-deadline-ms expects a positive number");
        out.options.request_deadline = std::chrono::milliseconds(ms);
      } else if (arg == "--fake-monitor") {
        auto m = parse_fake_monitor(value);
        if (!m.ok()) return std::move(m).take_failure();
        out.options.fake_monitor = m.value();
      } else {
        out.options.fake_picker = value;
      }
      continue;
    }
    out.program_args.push_back(arg);
    // Copying the value along with its flag keeps it from being read as a shell flag on the next
    // turn. A value flag at the very end is passed on alone.
    if (app::is_value_flag(arg) && has_value) out.program_args.push_back(args[++i]);
  }
  return out;
}

}  // namespace zr::shell::http
