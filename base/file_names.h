#pragma once
// Checks on file names that hold on every system, so an archive or a record
// that names a file Windows cannot create is refused the same way everywhere.
#include <string_view>

namespace zr::base {

// True when one path component (UTF-8) names a Windows device: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9 (also with a superscript 1, 2
// or 3), in any letter case, with or without an extension, and with trailing
// dots or spaces ("nul", "Con.txt", "COM1 .log", "aux..."). Windows opens the
// device instead of a file of that name in any folder.
bool is_reserved_windows_name(std::string_view name);

// True when Windows would write one path component under another name: it
// drops a trailing dot or space ("a.jar.", "a.jar ", ".. ", "..."), so the
// file lands beside, or over, the one of the shorter name. "." and ".." are
// not meant here: they are steps in a path.
bool ends_in_dot_or_space(std::string_view name);

}  // namespace zr::base
