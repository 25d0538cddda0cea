#include "installer/settings/install_lock.h"

#include <fmt/format.h>

#include <charconv>
#include <string_view>

#include "base/text.h"
#include "installer/settings/disk_space.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/messages.h"
#include "installer/settings/paths.h"
#include "installer/settings/timestamps.h"

namespace zr::settings {

namespace fs = std::filesystem;

namespace {

template <class T>
std::optional<T> number_after(std::string_view text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = text.data() + at + key.size();
  const char* end = text.data() + text.size();
  T value{};
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return std::nullopt;
  return value;
}

// The game folder could not be made: named, with why (a link to nothing
// answers "File exists", which says nothing of what is wrong).
std::string folder_failure_text(const fs::path& game_dir, const std::string& error) {
  const auto dangling = dangling_link_on_way(game_dir);
  return fmt::format(fmt::runtime(msg::kMinecraftDirCreateFailed), base::path_text(game_dir),
                     dangling ? dangling_link_text(*dangling) : error);
}

// The lock file could not be made or written: a full volume as such, anything
// else naming the file.
std::string lock_failure_text(const std::string& error, const fs::path& path) {
  if (is_no_space_text(error)) return write_failure_text(error, path);
  return fmt::format(fmt::runtime(msg::kLockFileFailed), base::path_text(path), error);
}

}  // namespace

InstallLock::InstallLock(InstallLock&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)) {}

InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
  }
  return *this;
}

InstallLock::~InstallLock() { release(); }

void InstallLock::release() { file_.remove_and_close(path_); }

std::string install_lock_text(const platform::ProcessIdentity& owner) {
  return timestamp_compact() + "\npid=" + std::to_string(owner.pid) +
         "\nstarted=" + std::to_string(owner.start_time);
}

std::optional<platform::ProcessIdentity> install_lock_owner(const std::string& text) {
  auto pid = number_after<decltype(platform::ProcessIdentity::pid)>(text, "\npid=");
  auto started = number_after<std::uint64_t>(text, "\nstarted=");
  if (!pid || !started || *pid <= 0) return std::nullopt;
  return platform::ProcessIdentity{*pid, *started};
}

Result<std::optional<InstallLock>> acquire_install_lock(const fs::path& game_dir) {
  if (auto made = ensure_dir(game_dir); !made) return fail(folder_failure_text(game_dir, made.error()));
  const fs::path path = install_lock_path(game_dir);
  const auto me = platform::current_process();
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto locked = platform::lock_file(path);
    using Outcome = platform::LockAttempt::Outcome;
    // A folder or a link in its place is nothing we made: held.
    if (locked.outcome == Outcome::not_a_file || locked.outcome == Outcome::held)
      return std::optional<InstallLock>();
    if (locked.outcome == Outcome::failed) return fail(lock_failure_text(locked.error, path));
    platform::LockedFile& file = locked.file;
    if (!file.still_at(path)) continue;  // released (and maybe taken again) meanwhile: look again
    // Nobody holds the file lock. A recorded owner that still runs without
    // holding it (another machine on a shared folder) keeps the lock.
    if (auto owner = install_lock_owner(file.read_text(4096));
        owner && !(*owner == me) && platform::process_is_running(*owner)) {
      return std::optional<InstallLock>();
    }
    if (auto written = file.write_text(install_lock_text(me)); !written.ok()) {
      file.remove_and_close(path);
      return fail(lock_failure_text(written.error(), path));
    }
    return std::optional<InstallLock>(InstallLock(path, std::move(file)));
  }
  return std::optional<InstallLock>();
}

}  // namespace zr::settings
