#pragma once
// Runs statements through a SQLite that has binary JSON (better-sqlite3, see
// tests/launchers/sqlite-check), so tests can make and read JSONB values the
// way the Modrinth App's own SQLite does.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_support.h"

namespace zr::testing {

inline std::filesystem::path sqlite_check_script() {
  return source_dir() / "tests/launchers/sqlite-check/sql.js";
}

// The commands of sql.js; answers its JSON array (null after a failure, with
// the failure recorded in the test).
inline nlohmann::json sqlite_check(const std::string& database, const nlohmann::json& commands) {
  std::string output;
  int status = run_program({"node", sqlite_check_script().string(), database, commands.dump()}, &output);
  EXPECT_EQ(status, 0) << "run tools/install-deps for the sqlite-check packages\n" << output;
  if (status != 0) return nullptr;
  return nlohmann::json::parse(output);
}

inline nlohmann::json sql(const std::string& text, nlohmann::json params = nlohmann::json::array()) {
  return {{"sql", text}, {"params", std::move(params)}};
}

inline std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

inline std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

inline nlohmann::json blob(std::string_view bytes) { return {{"hex", to_hex(bytes)}}; }

}  // namespace zr::testing
