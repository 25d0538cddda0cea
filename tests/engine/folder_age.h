#pragma once
// Ages a folder's modification time. The Windows build's library sets times
// on files only, so there the folder is opened with backup semantics.
#include <chrono>
#include <filesystem>

#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

namespace zr::engine::testing {

inline bool age_folder(const std::filesystem::path& folder, std::chrono::hours age) {
#ifdef _WIN32
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -=
      static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::seconds>(age).count()) * 10000000ULL;
  FILETIME then{t.LowPart, t.HighPart};
  const bool set = SetFileTime(handle, nullptr, nullptr, &then) != 0;
  CloseHandle(handle);
  return set;
#else
  std::error_code ec;
  std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - age, ec);
  return !ec;
#endif
}

}  // namespace zr::engine::testing
