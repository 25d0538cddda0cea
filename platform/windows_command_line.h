#pragma once
// The command line a Windows process receives for an argument vector, quoted so
// that the program's argument parser (CommandLineToArgvW and the C runtime)
// gives back exactly the same vector.
#include <string>
#include <vector>

#include "base/result.h"

namespace zr::platform {

// One argument in its quoted form: unchanged when it holds no blank, tab or
// quote and is not empty; else in double quotes with backslashes doubled where
// they precede a quote or the closing quote. The empty argument is "".
std::string quote_windows_argument(const std::string& argument);

// The arguments quoted and joined with one blank.
std::string windows_command_line(const std::vector<std::string>& argv);

// Whether Windows runs `program` through cmd.exe: a .bat or .cmd file.
bool is_batch_program(const std::string& program);

// The arguments after cmd.exe's own name that run a batch file with `argv`
// (its path first): /d /v:off /s /c ""<path>" "<arg>" ...". cmd reads the line
// with its own rules before the batch file does, so each part goes in double
// quotes, where & | < > ^ ( ) are plain text; a part holding a quote, %, !, a
// line break or NUL would still change the command, and is refused. Trailing
// backslashes are doubled, so a program the batch file hands the part on to
// does not read them as escaping the closing quote.
Result<std::string> batch_command_line(const std::vector<std::string>& argv);

}  // namespace zr::platform
