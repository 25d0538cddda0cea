#pragma once
// The game folder's lock file `ziduravadurer_install.lock`: one install,
// uninstall or mode switch per game folder across processes. The holder keeps
// an exclusive file lock on it for as long as it runs, and records itself
// (time stamp, process id, process start time) in it, so a lock left by a
// process that was killed or crashed is taken over instead of refusing every
// later run.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/file_lock.h"
#include "platform/process_identity.h"

namespace zr::settings {

// A held lock; releases it (deletes the file) when it goes away.
class InstallLock {
 public:
  InstallLock() = default;
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&& other) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  ~InstallLock();

  bool held() const { return file_.is_open(); }
  // Deletes the lock file, then lets the file lock go; errors are ignored.
  void release();

 private:
  friend Result<std::optional<InstallLock>> acquire_install_lock(const std::filesystem::path& game_dir);
  InstallLock(std::filesystem::path path, platform::LockedFile file)
      : path_(std::move(path)), file_(std::move(file)) {}
  std::filesystem::path path_;
  platform::LockedFile file_;
};

// Takes the game folder's lock (creating the folder). None when a live process
// holds it, or when something other than a plain file (a folder, a link) is in
// its place; an error text when the folder or the file cannot be made.
Result<std::optional<InstallLock>> acquire_install_lock(const std::filesystem::path& game_dir);

// The content of a lock file taken now by `owner`.
std::string install_lock_text(const platform::ProcessIdentity& owner);

// The owner a lock file's text names; none for a text without one (the older
// form holds only the time stamp).
std::optional<platform::ProcessIdentity> install_lock_owner(const std::string& text);

}  // namespace zr::settings
