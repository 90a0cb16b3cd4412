#pragma once
// A second, independent SQLite connection to the store's database file, as a
// second copy of the program or the sqlite3 tool would hold it: its own
// locks, its own transactions, none of the store's writer lock. It opens
// the store's connections first (so the file, WAL mode and user_version
// are the store's) and waits only `busyTimeoutMs` for a lock the store holds,
// so a test sees SQLITE_BUSY at once instead of after the store's 5 s.
//
//   test_support::SecondConnection other;
//   store::Transaction tx;                                   // BEGIN IMMEDIATE
//   EXPECT_EQ(other.tryExec("BEGIN IMMEDIATE"), SQLITE_BUSY);

#include <SQLiteCpp/SQLiteCpp.h>

#include <QString>

#include <string>

namespace test_support {

class SecondConnection {
 public:
  explicit SecondConnection(int busyTimeoutMs = 50);
  SecondConnection(const SecondConnection&) = delete;
  SecondConnection& operator=(const SecondConnection&) = delete;

  SQLite::Database& db() { return db_; }
  QString path() const { return path_; }

  // Runs `sql` and answers SQLite's primary result code (SQLITE_OK,
  // SQLITE_BUSY, ...) instead of throwing.
  int tryExec(const std::string& sql);
  // The text of the last error on this connection.
  std::string lastError() const { return db_.getErrorMsg(); }
  // One integer from a query ("SELECT COUNT(*) ..."); throws on failure.
  long long intOf(const std::string& sql);
  // The `data` text stored under `id` in `table`; empty when there is none.
  std::string dataOf(const std::string& table, const std::string& id);
  // Ends a transaction this connection left open (ROLLBACK); no-op otherwise.
  void rollbackIfOpen();

 private:
  QString path_;
  SQLite::Database db_;
};

}  // namespace test_support
