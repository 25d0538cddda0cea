#pragma once
// Packs a folder into a zip archive, paths relative to the folder. On Linux the
// zip program makes it, as players' tools do; it does not run under Windows,
// where the test writer makes the same entries (folders as "name/" entries,
// files deflated, ZipCrypto for a password).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

#ifdef _WIN32
#include "base/text.h"
#include "tests/zip/fixture_writer.h"
#endif

namespace zr::engine::testing {

inline ::testing::AssertionResult zip_tree(const std::filesystem::path& content,
                                           const std::filesystem::path& archive,
                                           const std::string& password = "") {
  namespace fs = std::filesystem;
#ifdef _WIN32
  std::vector<fs::path> paths;
  for (fs::recursive_directory_iterator it(content), end; it != end; ++it) paths.push_back(it->path());
  std::sort(paths.begin(), paths.end());
  std::vector<zr::testing::FixtureEntry> entries;
  for (const auto& path : paths) {
    zr::testing::FixtureEntry entry;
    entry.name = base::path_text(path.lexically_relative(content).generic_wstring());
    if (fs::is_directory(path)) {
      if (!password.empty()) continue;  // zip -P is given files only
      entry.name += "/";
      entry.method = 0;
    } else {
      entry.data = zr::testing::read_file(path);
      if (!password.empty()) {
        entry.cipher = zr::testing::FixtureCipher::traditional;
        entry.password = password;
      }
    }
    entries.push_back(std::move(entry));
  }
  zr::testing::write_file(archive, zr::testing::write_fixture_zip(entries));
  return ::testing::AssertionSuccess();
#else
  std::string out;
  const std::string script =
      password.empty() ? "cd \"$0\" && zip -q -r \"$1\" ." : "cd \"$0\" && zip -q -P \"$2\" -r \"$1\" .";
  const int rc = zr::testing::run_program(
      {"sh", "-c", script, content.string(), fs::absolute(archive).string(), password}, &out);
  if (rc != 0) return ::testing::AssertionFailure() << "zip: " << out;
  return ::testing::AssertionSuccess();
#endif
}

}  // namespace zr::engine::testing
