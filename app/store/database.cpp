#include <app/store/database.h>

#include <app/platform/data_paths.h>

#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>

namespace store {

namespace {

struct Shared {
  std::recursive_mutex mutex;
  std::unique_ptr<SQLite::Database> db;
  // Destroyed before the connection, which cannot close with live statements.
  std::map<std::string, std::unique_ptr<SQLite::Statement>> statements;
  QString path;
  std::uint64_t generation = 0;
};

Shared& shared() {
  static Shared s;
  return s;
}

thread_local int tlsDepth = 0;

void setSchemaVersion(SQLite::Database& db) {
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  if (version == kSchemaVersion) return;
  db.exec("BEGIN EXCLUSIVE");
  try {
    db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    db.exec("COMMIT");
  } catch (...) {
    db.tryExec("ROLLBACK");
    throw;
  }
}

}  // namespace

Database::Lock Database::lock() { return Lock(shared().mutex); }

SQLite::Database& Database::connection() {
  Shared& s = shared();
  Lock l(s.mutex);
  if (s.db) return *s.db;
  const QString folder = platform::databasesPath();
  if (folder.isEmpty()) throw DatabaseError("The database folder has not been chosen");
  const QString file = QFileInfo(folder + "/" + platform::kDatabaseFileName).absoluteFilePath();
  auto db = std::make_unique<SQLite::Database>(QDir::toNativeSeparators(file).toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
  db->exec("PRAGMA journal_mode = WAL");
  db->exec("PRAGMA synchronous = NORMAL");
  setSchemaVersion(*db);
  s.db = std::move(db);
  s.path = file;
  ++s.generation;
  return *s.db;
}

QString Database::openPath() {
  Lock l = lock();
  return shared().path;
}

std::uint64_t Database::generation() {
  Lock l = lock();
  return shared().generation;
}

SQLite::Statement& Database::cached(const std::string& sql) {
  Shared& s = shared();
  Lock l(s.mutex);
  SQLite::Database& db = connection();
  auto& slot = s.statements[sql];
  if (!slot) slot = std::make_unique<SQLite::Statement>(db, sql);
  return *slot;
}

void Database::closeForTesting() {
  Lock l = lock();
  shared().statements.clear();
  shared().db.reset();
  shared().path.clear();
}

Transaction::Transaction() : lock_(Database::lock()) {
  db_ = &Database::connection();
  depth_ = tlsDepth + 1;
  if (depth_ == 1) {
    db_->exec("BEGIN IMMEDIATE");
  } else {
    db_->exec("SAVEPOINT nested_" + std::to_string(depth_));
  }
  tlsDepth = depth_;
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      rollback();
    } catch (...) {
      // A failed rollback leaves SQLite to end the transaction itself; there
      // is nobody left to tell.
      done_ = true;
      tlsDepth = depth_ - 1;
    }
  }
}

void Transaction::commit() {
  if (done_) return;
  if (depth_ == 1) {
    db_->exec("COMMIT");
  } else {
    db_->exec("RELEASE nested_" + std::to_string(depth_));
  }
  done_ = true;
  tlsDepth = depth_ - 1;
}

void Transaction::rollback() {
  if (done_) return;
  done_ = true;
  tlsDepth = depth_ - 1;
  if (depth_ == 1) {
    db_->exec("ROLLBACK");
  } else {
    const std::string name = "nested_" + std::to_string(depth_);
    db_->exec("ROLLBACK TO " + name);
    db_->exec("RELEASE " + name);
  }
}

}  // namespace store
