/*
 * Checks how acquire_install_lock takes, refuses and gives back the lock file of a game folder.
 * The call has three outcomes that the tests keep apart: an error, a success without a lock when
 * something else holds the place, and a success with a lock whose file records the current
 * process. Child processes play the other owner, so a test plants or waits for their record first
 * and only then tries to acquire. A refused attempt must leave the existing entry alone, and
 * giving up the lock removes the file.
 */
#include "installer/settings/install_lock.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include <signal.h>
#endif

#include <chrono>
#include <functional>
#include <thread>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#endif

namespace zr::settings {
namespace {

namespace fs = std::filesystem;
using zr::testing::read_file;
using zr::testing::ScratchDir;
using zr::testing::write_file;

#ifdef _WIN32
// The role "hold-install-lock <game folder>": takes that folder's lock and
// keeps it until killed; 3 when it is not taken.
int hold_install_lock(const zr::testing::RoleCall& call) {
  if (call.arguments.empty()) return 2;
  auto lock = acquire_install_lock(base::path_from_utf8(call.arguments[0]));
  if (!lock.ok() || !lock.value()) return 3;
  // The lock object stays in scope during the sleep, so the child holds it the whole time; the ten
  // minutes bound its life if nobody kills it.
  std::this_thread::sleep_for(std::chrono::minutes(10));
  return 0;
}
[[maybe_unused]] const bool kHoldInstallLockRole =
    zr::testing::add_role({"hold-install-lock", hold_install_lock});

// The test program as its child, in `role`.
platform::ChildProcess start_child(const char* role, std::vector<std::string> arguments = {}) {
  auto start = zr::testing::role_start(role, std::move(arguments));
  platform::ProcessOptions options;
  options.environment.push_back(start.variable);
  auto child = platform::ChildProcess::start(start.argv, options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
  return std::move(child).value();
}

platform::ChildProcess start_sleeper() { return start_child("sleep"); }
#else
platform::ChildProcess start_sleeper(std::vector<std::string> argv = {"sleep", "60"}) {
  auto child = platform::ChildProcess::start(argv);
  EXPECT_TRUE(child.ok());
  return std::move(child).value();
}
#endif

// Process ids are reused, so the start time is what tells two processes with the same id apart. It
// is asked for up to 200 times without a pause, and 0 stands in when no answer came.
platform::ProcessIdentity identity_of(const platform::ChildProcess& child) {
  std::optional<std::uint64_t> started;
  for (int i = 0; i < 200 && !started; ++i) started = platform::process_start_time(child.pid());
  return {child.pid(), started.value_or(0)};
}

// One state of the lock path before the attempt. An empty answer from plant means there is no text
// to compare, and taken says whether the attempt must get the lock.
struct LockCase {
  const char* name;
  // Puts something at the lock path; answers the text that must stay there when refused.
  std::function<std::string(const fs::path& lock, platform::ChildProcess& other)> plant;
  bool taken;
};

TEST(InstallLock, TakesOverOnlyWhatNoLiveProcessHolds) {
  const std::vector<LockCase> cases = {
      {"nothing there", [](const fs::path&, platform::ChildProcess&) { return std::string(); }, true},
      {"live owner recorded",
       [](const fs::path& lock, platform::ChildProcess& other) {
         // The record is a stamp line, then pid= and started=. Both match a running process, so
         // the lock counts as held.
         const auto text = "20240101_000000\npid=" + std::to_string(other.pid()) +
                           "\nstarted=" + std::to_string(identity_of(other).start_time);
         write_file(lock, text);
         return text;
       },
       false},
      {"owner killed",
       [](const fs::path& lock, platform::ChildProcess& other) {
         // The identity is read while the child still runs; wait then reaps it, so the recorded
         // process is really gone when the lock is tried.
         const auto who = identity_of(other);
         EXPECT_TRUE(other.kill().ok());
         EXPECT_TRUE(other.wait().ok());
         write_file(lock, "20240101_000000\npid=" + std::to_string(who.pid) +
                              "\nstarted=" + std::to_string(who.start_time));
         return std::string();
       },
       true},
      {"id reused by a later process",
       [](const fs::path& lock, platform::ChildProcess& other) {
         // The id is alive but the recorded start is one higher than the real one, say 5001
         // against 5000, so the record describes a different process and holds nothing.
         write_file(lock, "20240101_000000\npid=" + std::to_string(other.pid()) +
                              "\nstarted=" + std::to_string(identity_of(other).start_time + 1));
         return std::string();
       },
       true},
      {"older form without an owner",
       [](const fs::path& lock, platform::ChildProcess&) {
         write_file(lock, "20240101_000000");
         return std::string();
       },
       true},
      {"folder in its place",
       [](const fs::path& lock, platform::ChildProcess&) {
         fs::create_directories(lock);
         return std::string();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir game;
    const auto lock = game / "ziduravadurer_install.lock";
    auto other = start_sleeper();
    const std::string kept = c.plant(lock, other);
    auto got = acquire_install_lock(game.path());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value().has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(install_lock_owner(read_file(lock)), platform::current_process());
      got.value()->release();
      EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
    } else {
      EXPECT_TRUE(fs::exists(lock));
      if (!kept.empty()) {
        EXPECT_EQ(read_file(lock), kept);
      }
    }
  }
}

#ifndef _WIN32
TEST(InstallLock, AHolderKilledWithSigkillLeavesALockTheNextRunTakes) {
  ScratchDir game;
  const auto lock = game / "ziduravadurer_install.lock";
  // The file is empty and names no owner, so only the held file lock can cause the refusal below.
  write_file(lock, "");
  // A real process holding the file lock, as a running install does. One
  // process only: with `flock -o` a forked helper could still be dying with the
  // lock's descriptor after the holder has been reaped.
  platform::ProcessOptions own_group;
  // In a session of its own the child leads a process group whose id is its pid, which kill with a
  // negative pid needs further down.
  own_group.new_session = true;
  // The shell gets the lock path as $0. It opens descriptor 9 for appending, which keeps the
  // content, locks it, and then becomes sleep through exec, so the descriptor and its lock stay
  // with the same pid.
  auto started = platform::ChildProcess::start(
      {"sh", "-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", lock.string()}, own_group);
  ASSERT_TRUE(started.ok());
  auto holder = std::move(started).value();
  // Wait until the holder has its file lock (a second flock cannot get it).
  bool holding = false;
  // A probe that gets the lock runs true and lets go at once, so the holder can still take it.
  for (int i = 0; i < 1000 && !holding; ++i) {
    holding =
        zr::testing::run_program({"flock", "-n", lock.string(), "true"}) == 1;  // 1: lock held elsewhere
    if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(holding);
  auto refused = acquire_install_lock(game.path());
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused.value().has_value());
  ASSERT_EQ(::kill(-holder.pid(), SIGKILL), 0);
  ASSERT_TRUE(holder.wait().ok());
  auto got = acquire_install_lock(game.path());
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got.value().has_value());
}
#else
TEST(InstallLock, WindowsAnotherProcessHoldsItUntilItIsKilled) {
  ScratchDir game;
  const auto lock = game / "ziduravadurer_install.lock";
  auto holder = start_child("hold-install-lock", {base::path_text(game.path())});
  // Wait until the holder has recorded itself (the text stays readable while it holds the lock).
  bool holding = false;
  // Existence alone is not enough: the file may be there before its record is, so the loop waits
  // until the recorded pid is the holder's. The pauses sum up to 10 seconds at most.
  for (int i = 0; i < 2000 && !holding; ++i) {
    std::error_code ec;
    if (fs::exists(lock, ec)) {
      const auto owner = install_lock_owner(read_file(lock));
      holding = owner && owner->pid == holder.pid();
    }
    if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(holding);
  const std::string held_text = read_file(lock);
  auto refused = acquire_install_lock(game.path());
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_FALSE(refused.value().has_value());
  EXPECT_EQ(read_file(lock), held_text);
  // Killed, it leaves the file behind with its record; the system has dropped its lock.
  ASSERT_TRUE(holder.kill().ok());
  ASSERT_TRUE(holder.wait().ok());
  EXPECT_EQ(read_file(lock), held_text);
  auto got = acquire_install_lock(game.path());
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_TRUE(got.value().has_value());
  EXPECT_EQ(install_lock_owner(read_file(lock)), platform::current_process());
  got.value()->release();
  EXPECT_FALSE(fs::exists(lock));
}

TEST(InstallLock, WindowsAFileHeldOpenByAReaderIsStillTaken) {
  ScratchDir game;
  const auto lock = game / "ziduravadurer_install.lock";
  write_file(lock, "20240101_000000");
  // Another program reading the file, sharing it as ordinary programs do.
  HANDLE reader = CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto got = acquire_install_lock(game.path());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got.value().has_value());
  EXPECT_EQ(install_lock_owner(read_file(lock)), platform::current_process());
  // Closed before got goes out of scope, so the open reader does not stand in the way of removing
  // the file.
  CloseHandle(reader);
}
#endif

TEST(InstallLock, OneHolderAtATimeAndReleasedWithItsOwner) {
  // The fixed time makes the stamp at the head of the lock file predictable: 2025-03-07 14:05:09
  // becomes 20250307_140509.
  platform::FixedClock fixed{platform::wall_time_from_utc(2025, 3, 7, 14, 5, 9)};
  platform::ScopedClockOverride use{fixed};
  ScratchDir scratch;
  const auto game = scratch / "game";
  {
    auto first = acquire_install_lock(game);  // creates the folder too
    ASSERT_TRUE(first.ok() && first.value()) << (first.ok() ? "" : first.error());
    // The second attempt comes from the same process, so a matching pid must not be mistaken for
    // permission to take the lock again.
    auto second = acquire_install_lock(game);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value().has_value());
    const auto text = read_file(game / "ziduravadurer_install.lock");
    EXPECT_EQ(text.rfind("20250307_140509\npid=", 0), 0u) << text;
  }
  // Nobody called release; the end of the block destroyed first, and that alone removed the file.
  EXPECT_FALSE(fs::exists(game / "ziduravadurer_install.lock"));
  auto again = acquire_install_lock(game);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value().has_value());
}

#ifndef _WIN32
// A game folder the lock cannot be made in: the failure names the folder or
// the lock file and says why, instead of the bare system text.
TEST(InstallLock, FailuresNameTheFolderOrTheFileAndTheCause) {
  ScratchDir scratch;
  write_file(scratch / "file", "x");
  fs::create_symlink(scratch / "unplugged/minecraft", scratch / "link");
  // One byte more than the 255 that common Linux file systems allow for a name.
  const std::string long_name(256, 'n');
  struct Case {
    fs::path game;
    std::string error;
  };
  const Case cases[] = {
      {scratch / "file/game", "Failed to create the Minecraft folder " + (scratch / "file/game").string() +
                                  ": Not a directory (os error 20)"},
      {scratch / "link", "Failed to create the Minecraft folder " + (scratch / "link").string() + ": " +
                             (scratch / "link").string() + " is a link to " +
                             (scratch / "unplugged/minecraft").string() + ", which does not exist"},
      {scratch / "link/sub", "Failed to create the Minecraft folder " + (scratch / "link/sub").string() +
                                 ": " + (scratch / "link").string() + " is a link to " +
                                 (scratch / "unplugged/minecraft").string() + ", which does not exist"},
      {scratch / long_name, "Failed to create the Minecraft folder " + (scratch / long_name).string() +
                                ": File name too long (os error 36)"},
  };
  for (const auto& c : cases) {
    auto lock = acquire_install_lock(c.game);
    ASSERT_FALSE(lock.ok()) << c.game;
    EXPECT_EQ(lock.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(scratch / "unplugged"));

  zr::testing::SmallVolume volume(scratch / "ro", std::uint64_t{1} << 20);
  // The skip comes after the table, so the cases above are checked even where mounting is not
  // possible.
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The folder has to exist before the volume turns read-only; otherwise creating it would fail
  // first and the error would name the folder.
  fs::create_directories(volume.path() / "game");
  ASSERT_TRUE(volume.make_read_only());
  auto lock = acquire_install_lock(volume.path() / "game");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "Failed to create the lock file " +
                              (volume.path() / "game/ziduravadurer_install.lock").string() +
                              ": Read-only file system (os error 30)");
}
#endif

#ifndef _WIN32
TEST(InstallLock, DanglingLinkInItsPlaceRefusesAndCreatesNothing) {
  ScratchDir game;
  // Opening the path with plain creation would follow the link and make nowhere, which the last
  // check rules out.
  fs::create_symlink(game / "nowhere", game / "ziduravadurer_install.lock");
  auto got = acquire_install_lock(game.path());
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got.value().has_value());
  EXPECT_FALSE(fs::exists(game / "nowhere"));
}
#endif

#ifndef _WIN32
// A full volume refuses the lock with a text that says so and names the file.
TEST(InstallLock, FullVolumeIsToldAsSuch) {
  ScratchDir dir;
  zr::testing::SmallVolume volume(dir / "small", std::uint64_t{64} * 1024);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Made before the volume is filled, so the failure hits the lock file and not the folder.
  fs::create_directories(volume.path() / "game");
  volume.fill();
  auto lock = acquire_install_lock(volume.path() / "game");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "Not enough free disk space to write ziduravadurer_install.lock in " +
                              (volume.path() / "game").string() + ".");
  EXPECT_FALSE(fs::exists(volume.path() / "game/ziduravadurer_install.lock"));
}
#endif

}  // namespace
}  // namespace zr::settings
