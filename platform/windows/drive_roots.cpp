#include "platform/drive_roots.h"

#include "platform/windows/wide.h"

namespace zr::platform {

bool drive_root_exists(char letter) {
  if (letter < 'A' || letter > 'Z') return false;
  // Letters the system has not assigned are never touched.
  if (!(GetLogicalDrives() & (1u << (letter - 'A')))) return false;
  // An empty card reader or DVD drive would otherwise ask the player to insert a disk.
  DWORD previous = 0;
  const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  const bool exists = GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
  if (quiet) SetThreadErrorMode(previous, nullptr);
  return exists;
}

}  // namespace zr::platform
