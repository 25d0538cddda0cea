/*
 * Builds the single string a Windows process receives instead of an argument list. Ordinary
 * programs get the C runtime's quoting, while batch files get a line for cmd.exe, which treats
 * quotes differently.
 */
#include "platform/windows_command_line.h"

#include "base/text.h"

namespace zr::platform {

std::string quote_windows_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes are special only before a quote: one before it becomes three, two for itself
      // and one escaping the quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Doubled so that a trailing backslash doesn't escape the closing quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& argument : argv) {
    if (!out.empty()) out += ' ';
    out += quote_windows_argument(argument);
  }
  return out;
}

bool is_batch_program(const std::string& program) {
  const std::string lower = base::ascii_lower(program);
  return lower.ends_with(".bat") || lower.ends_with(".cmd");
}

Result<std::string> batch_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("A batch file needs a path.");
  // With /s, cmd strips just the outermost quotes and keeps those around each part.
  std::string line = "/d /v:off /s /c \"";
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& part = argv[i];
    // The explicit length 6 keeps the null character in the set.
    if (part.find_first_of(std::string("\"%!\r\n\0", 6)) != std::string::npos) {
      return fail("The argument \"" + part + "\" cannot be passed to a batch file safely.");
    }
    if (i > 0) line += ' ';
    line += '"';
    line += part;
    std::size_t trailing = 0;
    while (trailing < part.size() && part[part.size() - 1 - trailing] == '\\') ++trailing;
    line.append(trailing, '\\');
    line += '"';
  }
  line += '"';
  return line;
}

}  // namespace zr::platform
