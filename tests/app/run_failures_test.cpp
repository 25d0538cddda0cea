// Whole runs that stop on the player's files, through the program's real step
// services: each failure says what was being done, to which path, and why.
#include <gtest/gtest.h>

#include <string>

#include "app/services.h"
#include "installer/engine/run_job.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/small_volume.h"
#endif

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// An install of a local archive into a Prism instance's folder (no Java needed).
records::InstallRequest request_for(const fs::path& game, const fs::path& archive) {
  records::InstallRequest request;
  request.settings.minecraft_dir = game.string();
  request.settings.launcher_kind = records::LauncherKind::prism;
  request.settings.launcher_selection_confirmed = true;
  request.settings.minecraft_memory_mib = 6144;
  request.settings.local_archive_path = archive.string();
  request.settings.archive_password = "secret";
  request.settings.install_forge = false;
  request.settings.archive_channel = "release";
  request.settings.remote_version_url = "http://127.0.0.1:1/version.txt";  // refused at once
  request.force_reinstall = true;
  return request;
}

records::OperationResult run(const records::InstallRequest& request) {
  zr::testing::FakeHost host;
  return engine::run_install_job(host, request, host::CancelToken(), real_step_services());
}

// The end record of an empty zip archive: a whole, valid zip.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// A local archive is judged by the file the player chose: a zip named .rar is
// refused by its name, a RAR archive named .zip by its content.
TEST(RunFailures, LocalArchiveThatIsNoZip) {
  ScratchDir dir;
  write_file(dir / "game/options.txt", "old\n");
  write_file(dir / "pack.rar", kEmptyZip);
  write_file(dir / "pack.zip", std::string("Rar!\x1a\x07\x01\x00", 8) + std::string(64, 'r'));
  struct Case {
    const char* archive;
    std::string message;
  };
  const Case cases[] = {
      {"pack.rar", "Extraction failed. Archive must be a .zip file."},
      {"pack.zip",
       "Extraction failed. Failed to open zip archive: End of central directory record not found"},
  };
  for (const auto& c : cases) {
    const auto result = run(request_for(dir / "game", dir / c.archive));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(zr::testing::read_file(dir / "game/options.txt"), "old\n");
}

#ifndef _WIN32
// A game folder the run cannot make or write in: named, with the cause.
TEST(RunFailures, GameFolderTheRunCannotUse) {
  ScratchDir dir;
  write_file(dir / "pack.zip", kEmptyZip);
  write_file(dir / "file", "x");
  fs::create_symlink(dir / "unplugged/minecraft", dir / "link");
  const fs::path long_name = dir / std::string(256, 'n');
  struct Case {
    fs::path game;
    std::string message;
  };
  const Case cases[] = {
      {dir / "link", "Failed to create the Minecraft folder " + (dir / "link").string() + ": " +
                         (dir / "link").string() + " is a link to " + (dir / "unplugged/minecraft").string() +
                         ", which does not exist"},
      {long_name,
       "Failed to create the Minecraft folder " + long_name.string() + ": File name too long (os error 36)"},
      {dir / "file/minecraft", "Failed to create the Minecraft folder " + (dir / "file/minecraft").string() +
                                   ": Not a directory (os error 20)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(request_for(c.game, dir / "pack.zip")).message, c.message);
  EXPECT_FALSE(fs::exists(dir / "unplugged"));

  zr::testing::SmallVolume volume(dir / "ro", std::uint64_t{1} << 20);
  if (!volume.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  write_file(volume.path() / "game/options.txt", "old\n");
  ASSERT_TRUE(volume.make_read_only());
  EXPECT_EQ(run(request_for(volume.path() / "game", dir / "pack.zip")).message,
            "Failed to create the lock file " + (volume.path() / "game/ziduravadurer_install.lock").string() +
                ": Read-only file system (os error 30)");
}
#endif

}  // namespace
}  // namespace zr::app
