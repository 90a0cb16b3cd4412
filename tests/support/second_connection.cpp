#include <tests/support/second_connection.h>

#include <app/store/database.h>

#include <sqlite3.h>

namespace test_support {

namespace {

QString storeFile() {
  store::Database::open();  // the store's file, WAL mode and user_version
  return store::Database::openPath();
}

}  // namespace

SecondConnection::SecondConnection(int busyTimeoutMs)
    : path_(storeFile()), db_(path_.toStdString(), SQLite::OPEN_READWRITE, busyTimeoutMs) {}

int SecondConnection::tryExec(const std::string& sql) { return db_.tryExec(sql) & 0xFF; }

long long SecondConnection::intOf(const std::string& sql) { return db_.execAndGet(sql).getInt64(); }

std::string SecondConnection::dataOf(const std::string& table, const std::string& id) {
  SQLite::Statement q(db_, "SELECT data FROM " + table + " WHERE id = ?");
  q.bind(1, id);
  return q.executeStep() ? q.getColumn(0).getString() : std::string();
}

void SecondConnection::rollbackIfOpen() {
  if (!sqlite3_get_autocommit(db_.getHandle())) db_.tryExec("ROLLBACK");
}

}  // namespace test_support
