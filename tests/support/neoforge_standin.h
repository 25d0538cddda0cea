#pragma once
// The stand-in NeoForge installer (tests/fixtures/neoforge-installer), packed
// into an installer jar with an install profile, as a modpack ships it.
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace zr::testing {

struct StandInProfile {
  std::string profile = "NeoForge";
  std::string version = "neoforge-21.1.77";
  std::string minecraft = "1.21.1";
  std::string path = "net.neoforged:neoforge:21.1.77";
};

// Writes the runnable installer jar at `jar`; false (with the reason in *why) when packing fails.
inline bool make_standin_installer_jar(const std::filesystem::path& jar, const StandInProfile& p = {},
                                       std::string* why = nullptr) {
  namespace fs = std::filesystem;
  const fs::path classes = build_dir() / "tests/fixtures/neoforge-installer/classes";
  if (!fs::is_regular_file(classes / "StandInInstaller.class")) {
    if (why) *why = "the stand-in installer was not compiled: " + classes.string();
    return false;
  }
  const fs::path stage = jar.parent_path() / (jar.filename().string() + ".stage");
  fs::create_directories(stage / "META-INF");
  fs::copy(classes, stage, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  write_file(stage / "META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: StandInInstaller\r\n\r\n");
  write_file(stage / "install_profile.json", "{\"profile\":\"" + p.profile + "\",\"version\":\"" + p.version +
                                                 "\",\"minecraft\":\"" + p.minecraft + "\",\"path\":\"" +
                                                 p.path + "\"}");
  std::string out;
  const int rc =
      run_program({"sh", "-c", "cd \"$1\" && zip -q -r \"$2\" META-INF install_profile.json *.class", "sh",
                   stage.string(), fs::absolute(jar).string()},
                  &out);
  fs::remove_all(stage);
  if (rc != 0 && why) *why = out;
  return rc == 0;
}

}  // namespace zr::testing
