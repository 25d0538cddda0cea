#pragma once
// The command line a Windows process receives for an argument vector, quoted so
// that the program's argument parser (CommandLineToArgvW and the C runtime)
// gives back exactly the same vector.
#include <string>
#include <vector>

namespace zr::platform {

// One argument in its quoted form: unchanged when it holds no blank, tab or
// quote and is not empty; else in double quotes with backslashes doubled where
// they precede a quote or the closing quote. The empty argument is "".
std::string quote_windows_argument(const std::string& argument);

// The arguments quoted and joined with one blank.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace zr::platform
