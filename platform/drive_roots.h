#pragma once
// Drive letters: which of the roots A:\ to Z:\ hold something.

namespace zr::platform {

// Whether something exists at the root of drive `letter` ('A' to 'Z'): a
// drive without a medium or a network drive that cannot be reached counts as
// missing, and asking never brings up the system's "insert a disk" prompt.
// Always false on a system without drive letters.
bool drive_root_exists(char letter);

}  // namespace zr::platform
