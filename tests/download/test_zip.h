#pragma once
// A real one-file zip archive for the download tests: made by the zip program
// on Linux, by the test's own writer on Windows, where wine has no zip program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#ifdef _WIN32
#include "tests/zip/fixture_writer.h"
#endif

namespace zr::testing {

struct ZipTool {
  bool stored = false;           // -0
  bool no_extra_fields = false;  // -X
};

// <dir>/a.zip holding <dir>/<name> with `data` (both written); the archive's bytes.
inline std::string one_file_zip(const std::filesystem::path& dir, const std::string& name,
                                const std::string& data, ZipTool tool = {}) {
  std::filesystem::create_directories(dir);
  write_file(dir / name, data);
#ifdef _WIN32
  std::string zip =
      write_fixture_zip({{.name = name, .data = data, .method = static_cast<uint16_t>(tool.stored ? 0 : 8)}});
  write_file(dir / "a.zip", zip);
  return zip;
#else
  std::vector<std::string> argv{"zip", "-q"};
  if (tool.stored) argv.push_back("-0");
  if (tool.no_extra_fields) argv.push_back("-X");
  argv.insert(argv.end(), {"-j", (dir / "a.zip").string(), (dir / name).string()});
  std::string out;
  EXPECT_EQ(run_program(argv, &out), 0) << out;
  return read_file(dir / "a.zip");
#endif
}

}  // namespace zr::testing
