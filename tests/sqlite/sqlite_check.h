#pragma once
// Runs statements through a SQLite that has binary JSON (better-sqlite3, see
// tests/launchers/sqlite-check), so tests can make and read JSONB values the
// way the Modrinth App's own SQLite does.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#ifdef _WIN32
#include <sqlite3.h>

#include "base/text.h"
#include "installer/sqlite/jsonb.h"
#include "platform/windows/windows_api.h"
#include "tests/support/stand_in_programs.h"
#endif

namespace zr::testing {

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

// A child process that runs commands: its argument vector and the changes to
// its environment.
struct SqliteCheckChild {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

#ifdef _WIN32
// Under wine there is no node: the same commands run through SQLite's C
// interface, here or in a child (the test program itself, see
// sqlite_check_child). This SQLite predates binary JSON, so jsonb(),
// json() and json_valid(x, 8) come from installer/sqlite's codec; the node
// checker on Linux stays the independent reader.
namespace sqlite_check_detail {

inline void jsonb_function(sqlite3_context* context, int, sqlite3_value** argv) {
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  auto parsed = nlohmann::json::parse(text ? text : "", nullptr, false);
  if (parsed.is_discarded()) return sqlite3_result_error(context, "malformed JSON", -1);
  auto encoded = sqlite::encode_jsonb(parsed);
  if (!encoded.ok()) return sqlite3_result_error(context, "malformed JSON", -1);
  sqlite3_result_blob(context, encoded->data(), static_cast<int>(encoded->size()), SQLITE_TRANSIENT);
}

// The value's text JSON, minified as SQLite gives it (members in their order for text).
inline std::optional<std::string> text_json(sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_BLOB) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    auto decoded = sqlite::decode_jsonb(std::string_view(bytes ? bytes : "", sqlite3_value_bytes(value)));
    if (!decoded.ok()) return std::nullopt;
    return decoded->dump();
  }
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  auto parsed = nlohmann::ordered_json::parse(text ? text : "", nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed.dump();
}

inline void json_function(sqlite3_context* context, int, sqlite3_value** argv) {
  auto text = text_json(argv[0]);
  if (!text) return sqlite3_result_error(context, "malformed JSON", -1);
  sqlite3_result_text(context, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
}

// json_valid(x, 8): is x binary JSON.
inline void json_valid_function(sqlite3_context* context, int, sqlite3_value** argv) {
  const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
  sqlite3_result_int(context, blob && sqlite3_value_int(argv[1]) == 8 && text_json(argv[0]) ? 1 : 0);
}

inline void bind(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
  if (value.is_null())
    sqlite3_bind_null(statement, index);
  else if (value.is_number_integer())
    sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
  else if (value.is_number())
    sqlite3_bind_double(statement, index, value.get<double>());
  else if (value.is_object() && value.contains("hex")) {
    const std::string bytes = from_hex(value["hex"].get<std::string>());
    sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  } else {
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

inline nlohmann::json column(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, i);
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
      return {{"hex", to_hex(std::string_view(bytes ? bytes : "", sqlite3_column_bytes(statement, i)))}};
    }
    default:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                         sqlite3_column_bytes(statement, i));
  }
}

// The commands of sql.js and its answer; the failure's text in *error.
inline nlohmann::json run(const std::string& database, const nlohmann::json& commands, std::string* error) {
  sqlite3* db = nullptr;
  nlohmann::json results = nlohmann::json::array();
  auto failed = [&](const std::string& what) {
    *error = what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
    sqlite3_close(db);
    return nlohmann::json();
  };
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return failed("open " + database);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_create_function_v2(db, "jsonb", 1, SQLITE_UTF8, nullptr, jsonb_function, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "json", 1, SQLITE_UTF8, nullptr, json_function, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "json_valid", 2, SQLITE_UTF8, nullptr, json_valid_function, nullptr, nullptr,
                             nullptr);
  for (const auto& command : commands) {
    if (command.contains("exec")) {
      if (sqlite3_exec(db, command["exec"].get<std::string>().c_str(), nullptr, nullptr, nullptr) !=
          SQLITE_OK)
        return failed("exec");
      results.push_back({{"changes", 0}});
      continue;
    }
    if (command.contains("hold_ms")) {
      if (command.contains("ready"))
        write_file(base::path_from_utf8(command["ready"].get<std::string>()), "ready");
      const DWORD hold = command["hold_ms"].get<DWORD>();
      if (command.contains("until")) {
        const auto until = base::path_from_utf8(command["until"].get<std::string>());
        const ULONGLONG end = GetTickCount64() + hold;
        std::error_code ec;
        while (!std::filesystem::exists(until, ec) && GetTickCount64() < end) Sleep(20);
      } else {
        Sleep(hold);
      }
      continue;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, command["sql"].get<std::string>().c_str(), -1, &statement, nullptr) !=
        SQLITE_OK)
      return failed("prepare");
    int index = 1;
    for (const auto& param : command.value("params", nlohmann::json::array()))
      bind(statement, index++, param);
    const int columns = sqlite3_column_count(statement);
    nlohmann::json rows = nlohmann::json::array();
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      nlohmann::json row = nlohmann::json::object();
      for (int i = 0; i < columns; ++i) row[sqlite3_column_name(statement, i)] = column(statement, i);
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) return failed("step");
    if (columns > 0)
      results.push_back(std::move(rows));
    else
      results.push_back({{"changes", sqlite3_changes(db)}});
  }
  sqlite3_close(db);
  return results;
}

// The role "sqlite-check <database> <commands>": runs the commands, prints the
// answer (the failure on stderr) and ends.
inline int run_as_child(const RoleCall& call) {
  if (call.arguments.size() != 2) return 2;
  std::string error;
  const nlohmann::json answer = run(call.arguments[0], nlohmann::json::parse(call.arguments[1]), &error);
  const std::string out = answer.is_null() ? error : answer.dump();
  DWORD n = 0;
  WriteFile(GetStdHandle(answer.is_null() ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), out.data(),
            static_cast<DWORD>(out.size()), &n, nullptr);
  return answer.is_null() ? 1 : 0;
}
inline const bool kChildRole = add_role({"sqlite-check", run_as_child});

}  // namespace sqlite_check_detail

// How to start a child process running `commands`: its argument vector and
// the changes to its environment.
inline SqliteCheckChild sqlite_check_child(const std::string& database, const nlohmann::json& commands) {
  auto start = role_start("sqlite-check", {database, commands.dump()});
  return {start.argv, {start.variable}};
}

inline nlohmann::json sqlite_check(const std::string& database, const nlohmann::json& commands) {
  std::string error;
  nlohmann::json answer = sqlite_check_detail::run(database, commands, &error);
  EXPECT_FALSE(answer.is_null()) << error;
  return answer;
}
#else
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

// How to start a child process running `commands`.
inline SqliteCheckChild sqlite_check_child(const std::string& database, const nlohmann::json& commands) {
  return {{"node", sqlite_check_script().string(), database, commands.dump()}, {}};
}
#endif

inline nlohmann::json sql(const std::string& text, nlohmann::json params = nlohmann::json::array()) {
  return {{"sql", text}, {"params", std::move(params)}};
}

inline nlohmann::json blob(std::string_view bytes) { return {{"hex", to_hex(bytes)}}; }

}  // namespace zr::testing
