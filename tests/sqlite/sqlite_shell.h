#pragma once
// Makes and reads test databases the way the sqlite3 program does: on Linux
// through the program itself, so the files come from an independent writer;
// under wine, where it does not exist, through SQLite's C interface, with the
// program's output form (columns joined by '|', one row per line, NULL empty).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "base/text.h"
#include "tests/support/test_support.h"

namespace zr::testing {

// The name SQLite takes for a path: UTF-8 on Windows, the bytes on Linux.
inline std::string sqlite_name(const std::filesystem::path& path) {
#ifdef _WIN32
  return base::path_text(path);
#else
  return path.native();
#endif
}

#ifdef _WIN32
inline std::string sqlite_shell(const std::filesystem::path& path, const std::string& script, bool* ok) {
  sqlite3* db = nullptr;
  std::string out;
  *ok = sqlite3_open(sqlite_name(path).c_str(), &db) == SQLITE_OK;
  if (*ok) {
    auto row = [](void* sink, int columns, char** values, char**) {
      auto& text = *static_cast<std::string*>(sink);
      for (int i = 0; i < columns; ++i) {
        if (i > 0) text += '|';
        if (values[i]) text += values[i];
      }
      text += '\n';
      return 0;
    };
    char* error = nullptr;
    *ok = sqlite3_exec(db, script.c_str(), row, &out, &error) == SQLITE_OK;
    if (error) out += error;
    sqlite3_free(error);
  }
  if (db) sqlite3_close(db);
  return out;
}

inline void make_db(const std::filesystem::path& path, const std::string& script) {
  bool ok = false;
  const std::string output = sqlite_shell(path, script, &ok);
  ASSERT_TRUE(ok) << output;
}

inline std::string query(const std::filesystem::path& path, const std::string& select) {
  bool ok = false;
  std::string output = sqlite_shell(path, select, &ok);
  EXPECT_TRUE(ok) << output;
  return output;
}
#else
inline void make_db(const std::filesystem::path& path, const std::string& script) {
  std::string output;
  ASSERT_EQ(run_program({"sqlite3", path.string(), script}, &output), 0) << output;
}

inline std::string query(const std::filesystem::path& path, const std::string& select) {
  std::string output;
  EXPECT_EQ(run_program({"sqlite3", path.string(), select}, &output), 0) << output;
  return output;
}
#endif

}  // namespace zr::testing
