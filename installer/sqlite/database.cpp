/*
 * Wraps SQLite's C interface in owning types whose calls return failures as values carrying the
 * library's message. A Database opens the connection and prepares Statements, which are bound,
 * stepped and read column by column; a Transaction brackets work on the same connection and undoes
 * it unless committed. Messages are read from the connection's last error, so each is fetched
 * before another call can replace it. The connection is opened without SQLite's own mutex, so two
 * threads must not use it at the same time.
 */
#include "installer/sqlite/database.h"

#include <sqlite3.h>

#include <climits>
#include <thread>

#include "base/text.h"

namespace zr::sqlite {
namespace fs = std::filesystem;

// The opaque handles of the header are SQLite's own objects.
struct Connection {};
// Never instantiated: the two structs only give the header distinct pointer types, and raw() casts
// back to the real handle before each library call.
struct PreparedStatement {};

namespace {

sqlite3* raw(Connection* connection) { return reinterpret_cast<sqlite3*>(connection); }
sqlite3_stmt* raw(PreparedStatement* statement) { return reinterpret_cast<sqlite3_stmt*>(statement); }

// A path that can never be taken for a "file:" URI, even where the library was
// built to read URIs by default: an absolute name, or one starting with "./".
// SQLite takes UTF-8 names on Windows, and the bytes as they are on Linux.
std::string plain_file_name(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // The leading "./" keeps a relative name such as "file:x" from starting with "file:".
  if (ec) absolute = fs::path(".") / path;
#ifdef _WIN32
  return base::path_text(absolute);
#else
  return absolute.native();
#endif
}

std::string connection_message(sqlite3* db) {
  // There is no handle when SQLite could not allocate one, hence the fixed text.
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  return message ? message : "out of memory";
}

Failure failure_of(sqlite3* db) { return fail(connection_message(db)); }

}  // namespace

// sqlite3_close_v2 puts off the real close until the last statement is finalized, so a Statement
// may be destroyed after its Database.
void ConnectionCloser::operator()(Connection* connection) const { sqlite3_close_v2(raw(connection)); }
void StatementFinalizer::operator()(PreparedStatement* statement) const { sqlite3_finalize(raw(statement)); }

Result<Database> Database::open(const fs::path& path, OpenMode mode, std::chrono::milliseconds busy_timeout) {
  const std::string name = plain_file_name(path);
  // c_str() would end at the NUL and open a different, shorter path.
  if (name.find('\0') != std::string::npos) return fail("the database path holds a NUL character");
  // Without SQLITE_OPEN_CREATE and SQLITE_OPEN_URI: the file must exist and its
  // name is never parsed for URI parameters.
  int flags =
      SQLITE_OPEN_NOMUTEX | (mode == OpenMode::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  Database db;
  // SQLite usually hands back a handle even when opening fails. It is owned before the result is
  // checked, so it gets closed, yet stays alive while the message is read.
  db.connection_.reset(reinterpret_cast<Connection*>(handle));
  if (rc != SQLITE_OK) return failure_of(handle);
  sqlite3_extended_result_codes(handle, 1);
  const auto ms = busy_timeout.count();
  // The library takes an int, so the value is clamped: -5 becomes 0, and anything above INT_MAX
  // becomes INT_MAX.
  sqlite3_busy_timeout(handle, static_cast<int>(ms > INT_MAX ? INT_MAX : (ms < 0 ? 0 : ms)));
  db.busy_timeout_ = busy_timeout;
  return db;
}

Status Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  if (sqlite3_exec(raw(connection_.get()), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return failure_of(raw(connection_.get()));
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  if (sql.size() > INT_MAX) return fail("statement too long");
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(raw(connection_.get()), sql.data(), static_cast<int>(sql.size()), &statement,
                              nullptr);
  // Blank or comment-only text succeeds without giving a statement. Text after the first statement
  // is ignored, as no tail pointer is passed.
  if (rc != SQLITE_OK || !statement) {
    sqlite3_finalize(statement);
    if (rc == SQLITE_OK) return fail("the statement text holds no statement");
    return failure_of(raw(connection_.get()));
  }
  return Statement(reinterpret_cast<PreparedStatement*>(statement));
}

bool Database::autocommit() const { return sqlite3_get_autocommit(raw(connection_.get())) != 0; }

bool Database::last_error_busy() const {
  // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, masks to 5,
  // SQLITE_BUSY. Ask before using the connection again, since a later call replaces the code.
  int code = sqlite3_extended_errcode(raw(connection_.get())) & 0xFF;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

Status Database::backup_to(const fs::path& destination) {
  const std::string name = plain_file_name(destination);
  if (name.find('\0') != std::string::npos) return fail("the backup path holds a NUL character");
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &target,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Closes the destination on the early returns below.
  std::unique_ptr<Connection, ConnectionCloser> target_owner(reinterpret_cast<Connection*>(target));
  if (rc != SQLITE_OK) return failure_of(target);

  sqlite3_backup* backup = sqlite3_backup_init(target, "main", raw(connection_.get()), "main");
  if (!backup) return failure_of(target);
  // Locks held by another connection are waited for, up to the busy time-out.
  const auto deadline = std::chrono::steady_clock::now() + busy_timeout_;
  while (true) {
    // -1 asks for all remaining pages in one step. The deadline is tested after the attempt, so
    // even a zero time-out tries once.
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_DONE) break;
    bool waiting = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    if (!waiting || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Needed on success and failure alike: an unfinished backup would make the sqlite3_close below
  // refuse. `rc` still holds the step's result.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    // The step's error is reported on the destination connection.
    std::string message = sqlite3_errstr(rc);
    if (sqlite3_errcode(target) != SQLITE_OK) message = connection_message(target);
    return fail(message);
  }
  (void)target_owner.release();  // closed below, where its failure is reported
  if (sqlite3_close(target) != SQLITE_OK) {
    std::string message = connection_message(target);
    // A refused sqlite3_close leaves the connection open, so it still has to be given up here,
    // after its message was read.
    sqlite3_close_v2(target);
    return fail(message);
  }
  return {};
}

Statement::Statement(PreparedStatement* statement) : statement_(statement) {}

namespace {
Status bind_result(sqlite3_stmt* statement, int rc) {
  if (rc == SQLITE_OK) return {};
  return failure_of(sqlite3_db_handle(statement));
}
}  // namespace

// SQLITE_TRANSIENT makes the library copy the bytes during the call. Bind before the first step:
// SQLite refuses binding on a statement that has been stepped and not reset.
Status Statement::bind_text(int index, std::string_view text) {
  return bind_result(raw(statement_.get()), sqlite3_bind_text64(raw(statement_.get()), index, text.data(),
                                                                text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_int(int index, std::int64_t value) {
  return bind_result(raw(statement_.get()),
                     sqlite3_bind_int64(raw(statement_.get()), index, static_cast<sqlite3_int64>(value)));
}

Status Statement::bind_blob(int index, std::string_view bytes) {
  // A zero-length blob still binds as a blob (a null data pointer would bind NULL).
  static const char kEmpty = 0;
  const char* data = bytes.empty() ? &kEmpty : bytes.data();
  return bind_result(raw(statement_.get()),
                     sqlite3_bind_blob64(raw(statement_.get()), index, data, bytes.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
  // Stop after SQLITE_DONE: a further step would run the statement again from the start.
  int rc = sqlite3_step(raw(statement_.get()));
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return failure_of(sqlite3_db_handle(raw(statement_.get())));
}

Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::move(row).take_failure();
    if (!*row) return {};
  }
}

// A NULL in the first column gives a Value of type null, while no row at all gives an empty
// optional. The statement is left standing on its row until it is destroyed.
Result<std::optional<Value>> Statement::first_value() {
  auto row = step();
  if (!row) return std::move(row).take_failure();
  if (!*row) return std::optional<Value>();
  return std::optional<Value>(column(0));
}

Value Statement::column(int index) const {
  sqlite3_stmt* statement = raw(statement_.get());
  Value value;
  // The type is read first, because a converting column read can leave it undefined. The bytes are
  // copied out, as SQLite's pointers do not survive the next step.
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      value.type = ColumnType::integer;
      value.integer = sqlite3_column_int64(statement, index);
      break;
    case SQLITE_FLOAT:
      value.type = ColumnType::real;
      value.real = sqlite3_column_double(statement, index);
      break;
    case SQLITE_TEXT: {
      value.type = ColumnType::text;
      const auto* text = sqlite3_column_text(statement, index);
      // Asked after sqlite3_column_text, so that the size is that of the UTF-8 form.
      int size = sqlite3_column_bytes(statement, index);
      if (text) value.bytes.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
      break;
    }
    case SQLITE_BLOB: {
      value.type = ColumnType::blob;
      const void* blob = sqlite3_column_blob(statement, index);
      int size = sqlite3_column_bytes(statement, index);
      if (blob) value.bytes.assign(static_cast<const char*>(blob), static_cast<std::size_t>(size));
      break;
    }
    default:
      value.type = ColumnType::null;
  }
  return value;
}

// DEFERRED takes no lock yet, so a busy error can first show up at a later statement. The
// Transaction keeps the address of `db`, which must neither move nor die before it.
Result<Transaction> Transaction::begin_deferred(Database& db) {
  if (auto begun = db.exec("BEGIN DEFERRED"); !begun) return std::move(begun).take_failure();
  return Transaction(db);
}

// The emptied source does nothing in its destructor, so only one object ends the transaction.
Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
  if (!db_) return fail("no transaction is open");
  Status committed = db_->exec("COMMIT");
  if (!committed) {
    std::string message = committed.error();
    // A COMMIT refused as busy leaves the transaction open; without this it would linger on the
    // connection.
    rollback();
    return fail(std::move(message));
  }
  // Makes the destructor's rollback do nothing and a second commit fail.
  db_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (!db_) return;
  // A failing rollback is ignored: SQLite ends the transaction on its own then.
  if (!db_->autocommit()) (void)db_->exec("ROLLBACK");
  db_ = nullptr;
}

}  // namespace zr::sqlite
