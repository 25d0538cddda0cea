// The SQLite wrapper on real database files.
#include "installer/sqlite/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "base/text.h"
#include "tests/sqlite/sqlite_shell.h"
#include "tests/support/test_support.h"

namespace zr::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::make_db;
using testing::query;
using testing::sqlite_name;

TEST(SqliteDatabase, OpenRefusesAMissingFileAndCreatesNothing) {
  testing::ScratchDir dir;
  // The read_write mode opens only what already exists. A plain sqlite3_open may create a missing
  // file, so the error text is not enough and the folder is checked as well.
  auto db = Database::open(dir / "app.db", OpenMode::read_write, 100ms);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error(), "unable to open database file");
  EXPECT_FALSE(fs::exists(dir / "app.db"));
}

#ifndef _WIN32  // ":" and "?" cannot be in a Windows file name
TEST(SqliteDatabase, FileNamesAreNeverReadAsUris) {
  testing::ScratchDir dir;
  // As a URI this would open "data.db" read-only, which does not exist.
  const std::string name = "file:data.db?mode=ro";
  make_db(dir / name, "CREATE TABLE t(x);");
  const fs::path cwd = fs::current_path();
  // The name passed to open is relative, so the working directory has to be the scratch folder
  // while it is resolved. It is put back before the first assertion that could leave the test, so
  // a failure does not move later tests.
  fs::current_path(dir.path());
  auto db = Database::open(name, OpenMode::read_write, 100ms);
  fs::current_path(cwd);
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(db->exec("INSERT INTO t VALUES (1)"));
  // This path begins with the folder, not with "file:", so it can only mean the literal file. A
  // count of 1 shows that the insert landed there.
  EXPECT_EQ(query(dir / name, "SELECT count(*) FROM t"), "1\n");
  EXPECT_FALSE(fs::exists(dir / "data.db"));
}
#endif

TEST(SqliteDatabase, AFolderWithNonAsciiLettersIsTheFolderNamed) {
  testing::ScratchDir dir;
  // The literal is split because a hex escape takes every hex digit after it: "\xA9es" would
  // swallow the "e". The name mixes UTF-8 sequences of two and three bytes.
  const fs::path folder = dir.path() / base::path_from_utf8(
                                           "Donn\xC3\xA9"
                                           "es \xD0\x96 \xE4\xB8\x96");
  fs::create_directories(folder);
  make_db(folder / "app.db", "CREATE TABLE t(x);");
  auto db = Database::open(folder / "app.db", OpenMode::read_write, 100ms);
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(db->exec("INSERT INTO t VALUES ('kept')"));
  ASSERT_TRUE(db->backup_to(folder / "copy.db"));
  EXPECT_EQ(query(folder / "app.db", "SELECT x FROM t"), "kept\n");
  EXPECT_EQ(query(folder / "copy.db", "SELECT x FROM t"), "kept\n");
  // Nothing was made under a mangled name beside it.
  std::size_t entries = 0;
  // A folder counts 1 and anything else 100, so a total of 1 means exactly one folder. A second
  // folder would give 2, a stray file 101.
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_directory() ? 1 : 100;
  EXPECT_EQ(entries, 1u);
}

TEST(SqliteDatabase, StatementsBindAndReadEachStorageClass) {
  testing::ScratchDir dir;
  make_db(dir / "a.db", "CREATE TABLE t(a, b, c, d);");
  auto db = Database::open(dir / "a.db", OpenMode::read_write, 100ms);
  ASSERT_TRUE(db) << db.error();
  auto insert = db->prepare("INSERT INTO t VALUES (?1, ?2, ?3, NULL)");
  ASSERT_TRUE(insert) << insert.error();
  // The explicit length of 3 keeps the NUL inside the string; a length found by strlen would stop
  // after "a".
  ASSERT_TRUE(insert->bind_text(1, std::string("a\0b", 3)));
  // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
  // fit a long long before the minus applies.
  ASSERT_TRUE(insert->bind_int(2, -9223372036854775807LL - 1));
  // An empty blob must stay a blob. SQLite binds a null data pointer as NULL, which the typeof(c)
  // column below would reveal.
  ASSERT_TRUE(insert->bind_blob(3, ""));
  ASSERT_TRUE(insert->run());
  EXPECT_FALSE(insert->bind_int(4, 1)) << "a parameter past the last one";

  auto select = db->prepare("SELECT a, b, c, d, typeof(c) FROM t");
  ASSERT_TRUE(select);
  auto row = select->step();
  // Two answers are tested: that step did not fail, and that it stands on a row. Past the last row
  // the first is still true and the second false.
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(select->column(0).type, ColumnType::text);
  EXPECT_EQ(select->column(0).bytes, std::string("a\0b", 3));
  EXPECT_EQ(select->column(1).integer, -9223372036854775807LL - 1);
  EXPECT_EQ(select->column(2).type, ColumnType::blob);
  EXPECT_EQ(select->column(3).type, ColumnType::null);
  EXPECT_EQ(select->column(4).bytes, "blob");
  auto end = select->step();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);

  auto none = db->prepare("SELECT a FROM t WHERE b = 0");
  ASSERT_TRUE(none);
  // A query without rows is a success holding no value, so callers can tell it from a failed one.
  auto value = none->first_value();
  ASSERT_TRUE(value);
  EXPECT_FALSE(*value);

  auto missing = db->prepare("SELECT x FROM missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no such table: missing");
}

TEST(SqliteDatabase, ATransactionDroppedWithoutCommitIsRolledBack) {
  testing::ScratchDir dir;
  make_db(dir / "a.db", "CREATE TABLE t(x);");
  auto db = Database::open(dir / "a.db", OpenMode::read_write, 100ms);
  ASSERT_TRUE(db);
  {
    // The inner scope matters: leaving it destroys tx without a commit, which has to undo the
    // insert and return the connection to autocommit.
    auto tx = Transaction::begin_deferred(*db);
    ASSERT_TRUE(tx) << tx.error();
    EXPECT_FALSE(db->autocommit());
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES (1)"));
  }
  EXPECT_TRUE(db->autocommit());
  {
    auto tx = Transaction::begin_deferred(*db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  // Only the committed row is left; had the first insert survived, this would read "1,2".
  EXPECT_EQ(query(dir / "a.db", "SELECT group_concat(x) FROM t"), "2\n");
}

TEST(SqliteDatabase, AFailedCommitRollsBack) {
  testing::ScratchDir dir;
  make_db(dir / "a.db",
          "PRAGMA foreign_keys=ON; CREATE TABLE p(id PRIMARY KEY);"
          "CREATE TABLE c(p REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);");
  auto db = Database::open(dir / "a.db", OpenMode::read_write, 100ms);
  ASSERT_TRUE(db);
  // SQLite keeps this setting per connection and ignores changes inside a transaction, so it is
  // set again here, before the transaction begins.
  ASSERT_TRUE(db->exec("PRAGMA foreign_keys=ON"));
  auto tx = Transaction::begin_deferred(*db);
  ASSERT_TRUE(tx);
  // No parent row 7 exists, but the deferred constraint lets the insert pass and is checked at
  // commit.
  ASSERT_TRUE(db->exec("INSERT INTO c VALUES (7)"));
  auto committed = tx->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "FOREIGN KEY constraint failed");
  // SQLite leaves the transaction open when a commit fails on a deferred constraint. Since tx is
  // still alive here, commit itself must have rolled back.
  EXPECT_TRUE(db->autocommit());
  EXPECT_EQ(query(dir / "a.db", "SELECT count(*) FROM c"), "0\n");
}

TEST(SqliteDatabase, BackupHoldsCommitsStillInTheWriteAheadLog) {
  testing::ScratchDir dir;
  const fs::path path = dir / "app.db";
  // Closing the last connection moves the log into the main file, so this row is in app.db itself.
  // WAL mode is stored in the file and holds for later connections.
  make_db(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES ('checkpointed');");
  // Another connection commits and stays open, so the commit stays in app.db-wal.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(sqlite_name(path).c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES ('in the log')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_GT(fs::file_size(dir / "app.db-wal"), 0u);

  auto db = Database::open(path, OpenMode::read_write, 1000ms);
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(db->backup_to(dir / "copy.db"));
  // db is still open, so this is not the last connection to close and the log is not checkpointed.
  // The plain copy below depends on that.
  sqlite3_close(writer);
  EXPECT_EQ(query(dir / "copy.db", "SELECT group_concat(x) FROM t"), "checkpointed,in the log\n");

  // The main file alone, as a plain copy would take it, lacks the commit.
  testing::ScratchDir other;
  fs::copy_file(path, other / "plain.db");
  EXPECT_EQ(query(other / "plain.db", "SELECT group_concat(x) FROM t"), "checkpointed\n");
}

TEST(SqliteDatabase, BusyTellsALockedDatabase) {
  testing::ScratchDir dir;
  const fs::path path = dir / "a.db";
  make_db(path, "CREATE TABLE t(x);");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(sqlite_name(path).c_str(), &holder), SQLITE_OK);
  // BEGIN EXCLUSIVE takes the lock at once and keeps it until the ROLLBACK, so the insert through
  // db has to wait and then fail.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto db = Database::open(path, OpenMode::read_write, 200ms);
  ASSERT_TRUE(db);
  auto started = std::chrono::steady_clock::now();
  auto inserted = db->exec("INSERT INTO t VALUES (2)");
  auto waited = std::chrono::steady_clock::now() - started;
  // The lock is released before the assertions, as a failed ASSERT returns and would leave holder
  // open.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error(), "database is locked");
  EXPECT_TRUE(db->last_error_busy());
  // The time-out is 200 ms; the lower bound of 150 leaves room for timer granularity.
  EXPECT_GE(waited, 150ms) << "the busy time-out is waited for";
}

}  // namespace
}  // namespace zr::sqlite
