#include <app/store/relaxed_commit.h>

#include <app/store/database.h>

#include <sqlite3.h>

#include <QDebug>
#include <QScopeGuard>

namespace store {

void commitRelaxed(const std::function<void()>& work) {
  if (Database::holdsWriter()) {
    Transaction part;
    work();
    part.commit();
    return;
  }
  Database::write([&](SQLite::Database& db) {
    db.exec("PRAGMA synchronous = NORMAL");
    // Back to full before the lock goes, whatever happened: a writer left
    // relaxed would weaken every later sale.
    auto full = qScopeGuard([&db] {
      if (db.tryExec("PRAGMA synchronous = FULL") != SQLITE_OK)
        qWarning("SQLite: the writer could not return to full durability");
    });
    Transaction tx;
    work();
    tx.commit();
  });
}

void flushCommits() {
  Database::write([](SQLite::Database& db) {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK)
      throw DatabaseError("The database log cannot be reached", StorageProblem::Other);
    if (!log || !log->pMethods) return;  // nothing written through it yet
    if (log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
      throw DatabaseError("The database log could not be written to the disk", StorageProblem::Other);
  });
}

}  // namespace store
