#pragma once
// A lock file held with the system's own exclusive file lock (flock on Linux,
// LockFileEx on Windows). The system drops the lock when its holder ends,
// however it ends, so a lock left by a killed process is free again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::platform {

struct LockAttempt;

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  bool is_open() const;
  // Up to `limit` bytes of the content, from the start.
  std::string read_text(std::size_t limit) const;
  // Replaces the whole content.
  Status write_text(std::string_view text);
  // True while `path` still names this file (not deleted and made again since it was opened).
  bool still_at(const std::filesystem::path& path) const;
  // Deletes the file while still holding the lock, so no one can take the file
  // being left, then closes it. Errors are ignored.
  void remove_and_close(const std::filesystem::path& path);
  // Lets the lock go; the file stays.
  void close();

 private:
  friend LockAttempt lock_file(const std::filesystem::path& path);
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
};

struct LockAttempt {
  enum class Outcome {
    taken,       // opened (created when missing) and locked by this process
    held,        // another holder has the lock
    not_a_file,  // a folder, a link or another kind of entry is in its place
    failed,      // the file cannot be opened: `error` says why
  };
  Outcome outcome = Outcome::failed;
  LockedFile file;  // open and locked when taken
  std::string error;
};

// Opens or creates the regular file at `path` (never following a link) and
// takes its exclusive lock without waiting. On a file system without file
// locks the file is answered taken: the caller's own record decides then.
LockAttempt lock_file(const std::filesystem::path& path);

}  // namespace zr::platform
