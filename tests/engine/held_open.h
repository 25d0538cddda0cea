#pragma once
// Windows: a file or folder held open the way a running program holds it (the
// game reading a mod, a console whose current folder it is). Others may read
// and write it, but neither delete nor rename it, nor a folder above it.
#ifdef _WIN32
#include <filesystem>

#include "platform/windows/windows_api.h"

namespace zr::engine::testing {

class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~HeldOpen() { close(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (ok()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

}  // namespace zr::engine::testing
#endif
