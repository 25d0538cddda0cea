#pragma once
// A thin owner of one SQLite connection and its statements. The library's own
// types stay inside database.cpp, so callers never see them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::sqlite {

struct Connection;
struct PreparedStatement;
struct ConnectionCloser {
  void operator()(Connection* connection) const;
};
struct StatementFinalizer {
  void operator()(PreparedStatement* statement) const;
};

// The storage class of one column of the current row.
enum class ColumnType { integer, real, text, blob, null };

// One column value read out of a row.
struct Value {
  ColumnType type = ColumnType::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob
};

enum class OpenMode { read_write, read_only };

class Statement;

class Database {
 public:
  // Opens an existing database file (never creates one). The path is always a
  // plain file name, never read as a URI. Every statement waits up to
  // `busy_timeout` for a lock held by another connection.
  static Result<Database> open(const std::filesystem::path& path, OpenMode mode,
                               std::chrono::milliseconds busy_timeout);

  // Runs one or more statements that return no rows.
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // True outside an explicit transaction.
  bool autocommit() const;
  // True when the last failed call failed because another connection held a lock.
  bool last_error_busy() const;

  // Copies the committed state of the database, including what is still only in
  // its write-ahead log, into a new file at `destination` (replaced when present),
  // waiting up to the busy time-out for locks.
  Status backup_to(const std::filesystem::path& destination);

  std::chrono::milliseconds busy_timeout() const { return busy_timeout_; }

 private:
  friend class Statement;
  std::unique_ptr<Connection, ConnectionCloser> connection_;
  std::chrono::milliseconds busy_timeout_{0};
};

// A prepared statement with positional parameters (?1, ?2, ...). Parameters are
// copied when bound.
class Statement {
 public:
  Status bind_text(int index, std::string_view text);
  Status bind_int(int index, std::int64_t value);
  Status bind_blob(int index, std::string_view bytes);

  // Advances to the next row: true on a row, false when there are no more.
  Result<bool> step();
  // Steps until done (statements without rows).
  Status run();
  // The first column of the first row, none when there is no row.
  Result<std::optional<Value>> first_value();

  // Column reads of the current row (index from 0).
  Value column(int index) const;

 private:
  friend class Database;
  explicit Statement(PreparedStatement* statement);
  std::unique_ptr<PreparedStatement, StatementFinalizer> statement_;
};

// An explicit transaction begun with "BEGIN DEFERRED". Dropped without a
// successful commit, it is rolled back (when the connection is still inside one).
class Transaction {
 public:
  static Result<Transaction> begin_deferred(Database& db);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // "COMMIT"; after a failed commit that left the transaction open, it is rolled back.
  Status commit();
  // Rolls back now, unless the connection is already outside a transaction.
  void rollback();

 private:
  explicit Transaction(Database& db) : db_(&db) {}
  Database* db_;
};

}  // namespace zr::sqlite
