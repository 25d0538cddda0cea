#pragma once
// Where an entry may land: its stored name read with both Windows and POSIX
// rules, so an archive made on either system cannot write outside the folder.
#include <optional>
#include <string>
#include <string_view>

namespace zr::extract {

// The entry's path relative to the target folder, with "/" separators and
// "." and ".." resolved; none when the name holds a NUL, starts at a root,
// carries a drive or share prefix, climbs above the folder, or has a part that
// names a Windows device (CON, aux.txt, COM1 ...) or that Windows would write
// under another name (a trailing dot or space), on every system alike.
std::optional<std::string> enclosed_name(std::string_view stored_name);

}  // namespace zr::extract
