#include <app/store/database.h>

#include <app/platform/data_paths.h>
#include <app/platform/wait_rule.h>
#include <app/store/document_keys.h>
#include <app/store/opening_check.h>
#include <app/store/row_changes.h>
#include <app/store/schema_steps.h>
#include <app/store/ui_commit_rule.h>

#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <QStorageInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace store {

namespace {

// A connection with its own prepared statements. The statements are members
// of the derived class, so they are destroyed before the connection closes.
class Connection : public SQLite::Database {
 public:
  Connection(const std::string& file, int flags, std::uint64_t gen)
      : SQLite::Database(file, flags, store::Database::kBusyTimeoutMs), generation(gen) {}
  // A connection the open's check made before the writer: its generation is
  // the writer's, given when the writer is made.
  explicit Connection(const std::string& file) : Connection(file, SQLite::OPEN_READONLY, 0) {}
  ~Connection() {
    keyedStatements.clear();
    statements.clear();
  }
  std::uint64_t generation;
  std::map<std::string, std::unique_ptr<SQLite::Statement>> statements;
  // cachedSupplyingKeys' statements, each with its SQLite handle.
  struct Keyed {
    std::unique_ptr<SQLite::Statement> q;
    sqlite3_stmt* handle = nullptr;
  };
  std::map<std::string, Keyed> keyedStatements;
};

struct Migration {
  std::string name;
  MigrationStep step;
};

struct Shared {
  Shared() {
    for (auto& step : detail::schemaSteps())
      migrations.emplace(step.version, Migration{step.name, std::move(step.step)});
  }

  // The writer's lock; `owner` is the thread that holds it.
  std::recursive_mutex writerMutex;
  std::atomic<std::thread::id> owner{};
  // Threads waiting to take the writer's lock (not counting a thread that
  // takes it again inside its own write).
  std::atomic<int> writersWaiting{0};

  // Guards the opening and closing of the connections.
  std::mutex openMutex;
  std::unique_ptr<Connection> writer;
  QString path;
  std::atomic<std::uint64_t> generation{0};

  std::mutex poolMutex;
  std::condition_variable poolFree;
  std::vector<std::unique_ptr<Connection>> idle;
  int readers = 0;  // open read-only connections, idle or leased

  std::mutex migrationMutex;
  std::map<int, Migration> migrations;

  std::mutex ruleMutex;

  // The check of the whole file that runs after an open, and what it found.
  QFuture<void> fileCheck;
  std::optional<DatabaseError> damage;                      // guarded by openMutex
  std::function<void(const DatabaseError&)> damageHandler;  // guarded by ruleMutex
  qint64 inlineCheckLimit = 16 * 1024 * 1024;

  // A file that passed its check for a read before the writer was made
  // (readBeforeWriting): the writer's open does not check it again, and the
  // connection that checked it becomes the pool's first reader.
  std::optional<detail::WholeFileCheck> passed;  // guarded by openMutex, as the two below
  QString passedFile;
  std::unique_ptr<Connection> firstReader;
  QFuture<void> writerOpening;
};

Shared& shared() {
  static Shared s;
  return s;
}

thread_local int tlsWriteDepth = 0;
thread_local int tlsTxDepth = 0;
// The write counters moved inside the open transaction of this thread, moved
// once more when it ends.
thread_local std::vector<std::atomic<std::uint64_t>*> tlsPendingWrites;

void movePendingWrites() {
  std::vector<std::atomic<std::uint64_t>*> pending;
  pending.swap(tlsPendingWrites);
  for (auto* counter : pending) counter->fetch_add(1);
}
thread_local Connection* tlsReader = nullptr;
thread_local int tlsReadDepth = 0;
thread_local QMetaObject::Connection tlsAwakeHook, tlsBlockHook;

void threadRuleBroken(const char* what) { platform::threadRuleBroken(what); }

// The event loop of this thread running inside its transaction means the
// transaction waits on something (a co_await, a nested loop) while holding
// every other writer.
void watchEventLoop() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;  // a plain worker: it has no event loop to run
  auto report = [] {
    threadRuleBroken("the event loop ran while a write transaction was open on its thread");
  };
  tlsAwakeHook = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, report);
  tlsBlockHook = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, report);
}

std::atomic<UiCommitRule> uiRule{UiCommitRule::Off};
std::atomic<UiCommitAnswer> uiAnswer{UiCommitAnswer::Stop};
std::atomic<bool (*)()> deliveryProbe{nullptr};

// Called by SQLite on the committing thread, just before a write
// transaction (an explicit one or a single statement's own) is committed.
int commitHook(void*) {
  const UiCommitRule rule = uiRule.load(std::memory_order_relaxed);
  if (rule == UiCommitRule::Off) return 0;
  const QCoreApplication* app = QCoreApplication::instance();
  QThread* here = QThread::currentThread();
  if (!app || here != app->thread()) return 0;
  if (rule == UiCommitRule::InsideEventLoop && here->loopLevel() == 0) {
    bool (*delivering)() = deliveryProbe.load(std::memory_order_relaxed);
    if (!delivering || !delivering()) return 0;
  }
  constexpr const char* what = "a durable commit ran on the UI thread; hand the write to a worker";
  if (uiAnswer.load(std::memory_order_relaxed) == UiCommitAnswer::Log) {
    qWarning().noquote() << "UI-thread commit: " + QString::fromLatin1(what);
    return 0;
  }
  threadRuleBroken(what);
  return 0;  // a handler that returns lets the commit go on
}

void unwatchEventLoop() {
  if (tlsAwakeHook) QObject::disconnect(tlsAwakeHook);
  if (tlsBlockHook) QObject::disconnect(tlsBlockHook);
  tlsAwakeHook = {};
  tlsBlockHook = {};
}

std::string newerFileMessage(int found, int known) {
  return "The database was written by a newer version of the program (schema " + std::to_string(found) +
         "; this program knows " + std::to_string(known) + "). Nothing was changed.";
}

void runStep(SQLite::Database& db, int version, const std::string& name, const MigrationStep& step) {
  db.exec("BEGIN IMMEDIATE");
  try {
    if (step) step(db);
    db.exec("PRAGMA user_version = " + std::to_string(version));
    db.exec("COMMIT");
  } catch (const std::exception& e) {
    db.tryExec("ROLLBACK");
    throw DatabaseError("Schema step " + std::to_string(version) + " (" + name + ") failed: " + e.what());
  }
}

void migrate(SQLite::Database& db) {
  std::map<int, Migration> steps;
  {
    std::lock_guard g(shared().migrationMutex);
    steps = shared().migrations;
  }
  const int known = steps.empty() ? kSchemaVersion : std::max(kSchemaVersion, steps.rbegin()->first);
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  if (version > known) throw DatabaseError(newerFileMessage(version, known));
  // Version 1 is the state the model classes make for themselves.
  if (version < kSchemaVersion) runStep(db, kSchemaVersion, "initial", nullptr);
  for (const auto& [v, m] : steps)
    if (v > version) runStep(db, v, m.name, m.step);
}

struct Opened {
  std::uint64_t generation;
  std::string file;
};

void reportDamage(const DatabaseError& e) {
  std::function<void(const DatabaseError&)> handler;
  {
    std::lock_guard g(shared().ruleMutex);
    handler = shared().damageHandler;
  }
  if (handler) handler(e);
}

// The whole file checked on a worker while the program starts; damage found
// there stops every later read and write.
void checkLater(Shared& s, const QString& file, std::uint64_t gen) {
  s.fileCheck = QtConcurrent::run([file, gen] {
    const std::string problem = detail::wholeFileProblem(file);
    if (problem.empty()) return;
    qWarning().noquote() << QString::fromStdString("Database check: " + problem);
    DatabaseError e(problem, StorageProblem::Damaged);
    {
      std::lock_guard g(shared().openMutex);
      if (shared().generation.load() != gen) return;  // closed meanwhile
      shared().damage = e;
    }
    reportDamage(e);
  });
}

// SQLite counts every allocation under one process-wide mutex unless told
// otherwise before its first use. Built without lookaside (as the system's
// library is), every row read allocates, so the whole-file check after an
// open and a screen's first reads beside it queue on that one mutex. Nothing
// here reads the counts; a library already started keeps them.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

QString chosenFile() {
  const QString folder = platform::databasesPath();
  if (folder.isEmpty()) throw DatabaseError("The database folder has not been chosen");
  return QFileInfo(folder + "/" + platform::kDatabaseFileName).absoluteFilePath();
}

Opened openLocked(Shared& s) {
  configureSqliteOnce();
  if (s.damage) throw *s.damage;
  if (s.writer) return {s.generation.load(), QDir::toNativeSeparators(s.path).toStdString()};
  const QString file = chosenFile();
  // Checked before the first write: a refused file keeps its bytes.
  const bool fresh = !QFileInfo::exists(file);
  const bool passed = s.passed && s.passedFile == file;
  const detail::WholeFileCheck check =
      passed ? *s.passed : detail::checkBeforeWriting(file, knownSchemaVersion(), s.inlineCheckLimit);
  s.passed.reset();
  std::unique_ptr<Connection> firstReader = std::move(s.firstReader);
  if (!passed) firstReader.reset();
  if (fresh) detail::createPrivateFile(file);
  const std::string native = QDir::toNativeSeparators(file).toStdString();
  const std::uint64_t gen = s.generation.load() + 1;
  auto writer = std::make_unique<Connection>(native, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, gen);
  writer->exec("PRAGMA journal_mode = WAL");
  writer->exec("PRAGMA synchronous = FULL");
  // Replaced PIN digests and deleted rows are overwritten, not left in free
  // pages of the file.
  writer->exec("PRAGMA secure_delete = ON");
  // Installed before any statement is prepared: installing an authorizer
  // makes SQLite prepare every statement of the connection again.
  sqlite3_set_authorizer(writer->getHandle(), &detail::keysSuppliedAuthorizer, nullptr);
  detail::watchRowChanges(writer->getHandle());
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
  sqlite3_commit_hook(writer->getHandle(), &commitHook, nullptr);
#endif
  migrate(*writer);
  s.writer = std::move(writer);
  s.path = file;
  s.generation = gen;
  if (firstReader) {
    firstReader->generation = gen;
    std::lock_guard p(s.poolMutex);
    if (s.readers < Database::kReaders) {
      ++s.readers;
      s.idle.push_back(std::move(firstReader));
    }
  }
  if (check == detail::WholeFileCheck::Later) checkLater(s, file, gen);
  return {gen, native};
}

}  // namespace

void setUiCommitRule(UiCommitRule rule) { uiRule.store(rule); }

UiCommitRule uiCommitRule() { return uiRule.load(); }

void setUiCommitAnswer(UiCommitAnswer answer) { uiAnswer.store(answer); }

void setEventDeliveryProbe(bool (*delivering)()) { deliveryProbe.store(delivering); }

StorageProblem problemOf(const std::exception& e) {
  if (const auto* d = dynamic_cast<const DatabaseError*>(&e)) return d->problem();
  const auto* q = dynamic_cast<const SQLite::Exception*>(&e);
  if (!q) return StorageProblem::Other;
  switch (q->getErrorCode() & 0xff) {
    case SQLITE_FULL:
      return StorageProblem::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return StorageProblem::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StorageProblem::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return StorageProblem::Damaged;
    case SQLITE_CANTOPEN:
      return StorageProblem::CannotOpen;
    case SQLITE_IOERR: {
      // SQLite says "disk I/O error" when the side files cannot grow.
      const QString folder = platform::databasesPath();
      if (!folder.isEmpty()) {
        const QStorageInfo disk(folder);
        if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024) return StorageProblem::DiskFull;
      }
      return StorageProblem::Other;
    }
    default:
      return StorageProblem::Other;
  }
}

void registerMigration(int version, const char* name, MigrationStep step) {
  if (version <= kSchemaVersion) throw std::invalid_argument("a schema step needs a version above 1");
  std::lock_guard g(shared().migrationMutex);
  if (!shared().migrations.emplace(version, Migration{name ? name : "", std::move(step)}).second)
    throw std::invalid_argument("schema step " + std::to_string(version) + " is registered twice");
}

int knownSchemaVersion() {
  std::lock_guard g(shared().migrationMutex);
  const auto& m = shared().migrations;
  return m.empty() ? kSchemaVersion : std::max(kSchemaVersion, m.rbegin()->first);
}

void unregisterMigrationForTesting(int version) {
  std::lock_guard g(shared().migrationMutex);
  shared().migrations.erase(version);
}

std::uint64_t Database::open() {
  Shared& s = shared();
  std::lock_guard g(s.openMutex);
  return openLocked(s).generation;
}

bool Database::readBeforeWriting(const std::function<void(SQLite::Database&)>& read) {
  Shared& s = shared();
  std::lock_guard g(s.openMutex);
  configureSqliteOnce();
  if (s.damage) throw *s.damage;
  if (s.writer || s.passed) return false;
  const QString file = chosenFile();
  if (!QFileInfo::exists(file)) return false;  // made by the writer's open
  // Owned here as what it is: a connection freed through the base class
  // would skip its own members.
  std::unique_ptr<Connection> made;
  detail::KeptProbe probe;
  probe.open = [&made](const std::string& native) -> SQLite::Database& {
    made = std::make_unique<Connection>(native);
    return *made;
  };
  s.passed = detail::checkBeforeWriting(file, knownSchemaVersion(), s.inlineCheckLimit, &probe);
  s.passedFile = file;
  if (!probe.current || !made) return false;
  read(*made);
  s.firstReader = std::move(made);
  // A passed check is not left standing for long: the file is the
  // program's own from its first write on, and that is soon.
  s.writerOpening = QtConcurrent::run([] {
    try {
      Database::open();
    } catch (const std::exception& e) {
      qWarning().noquote() << "The database writer could not be opened: " + QString::fromUtf8(e.what());
    }
  });
  return true;
}

void Database::letWaitingWritersIn() {
  if (holdsWriter()) return;
  Shared& s = shared();
  // The lock is not fair: a thread that takes it again at once may take it
  // before a waiting one is woken, again and again.
  for (int i = 0; i < 100 && s.writersWaiting.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Database::checkpointAside() {
  Shared& s = shared();
  QString path;
  {
    std::lock_guard o(s.openMutex);
    if (!s.writer || s.damage) return;
    path = s.path;
  }
  try {
    SQLite::Database db(QDir::toNativeSeparators(path).toStdString(), SQLite::OPEN_READWRITE, kBusyTimeoutMs);
    sqlite3_wal_checkpoint_v2(db.getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } catch (const std::exception&) {
  }
}

QString Database::openPath() {
  std::lock_guard g(shared().openMutex);
  return shared().path;
}

std::uint64_t Database::generation() { return shared().generation.load(); }

void Database::noteWrite(std::atomic<std::uint64_t>& counter) {
  counter.fetch_add(1);
  if (tlsTxDepth == 0) return;
  if (std::find(tlsPendingWrites.begin(), tlsPendingWrites.end(), &counter) == tlsPendingWrites.end())
    tlsPendingWrites.push_back(&counter);
}

bool Database::holdsWriter() { return tlsWriteDepth > 0; }

SQLite::Statement& Database::cached(SQLite::Database& db, const std::string& sql) {
  // Only the store's own connections reach code through read() and write().
  auto& statements = static_cast<Connection&>(db).statements;
  auto& slot = statements[sql];
  if (!slot) slot = std::make_unique<SQLite::Statement>(db, sql);
  return *slot;
}

SQLite::Statement& Database::cachedSupplyingKeys(SQLite::Database& db, const std::string& sql) {
  auto& slot = static_cast<Connection&>(db).keyedStatements[sql];
  // A statement SQLite prepared again (the schema changed) was prepared
  // without the authorizer armed: it is made again as it was meant to be.
  if (slot.handle && sqlite3_stmt_status(slot.handle, SQLITE_STMTSTATUS_REPREPARE, 0) > 0) slot = {};
  if (!slot.q) {
    slot.q = detail::prepareSupplyingKeys(db, sql);
    // The newest statement of the connection comes first.
    sqlite3_stmt* newest = sqlite3_next_stmt(db.getHandle(), nullptr);
    slot.handle = newest && sql == sqlite3_sql(newest) ? newest : nullptr;
  }
  return *slot.q;
}

void Database::setDamageHandler(std::function<void(const DatabaseError&)> handler) {
  std::lock_guard g(shared().ruleMutex);
  shared().damageHandler = std::move(handler);
}

void Database::waitForFileCheck() {
  QFuture<void> check;
  {
    std::lock_guard g(shared().openMutex);
    check = shared().fileCheck;
  }
  check.waitForFinished();
}

void Database::setInlineCheckLimitForTesting(qint64 bytes) {
  std::lock_guard g(shared().openMutex);
  shared().inlineCheckLimit = bytes;
}

void Database::closeForTesting() {
  Shared& s = shared();
  QFuture<void> opening;
  {
    std::lock_guard g(s.openMutex);
    opening = s.writerOpening;
  }
  opening.waitForFinished();
  waitForFileCheck();
  std::lock_guard w(s.writerMutex);
  std::lock_guard o(s.openMutex);
  {
    std::lock_guard p(s.poolMutex);
    s.idle.clear();
    s.readers = 0;
  }
  s.poolFree.notify_all();
  s.writer.reset();
  s.path.clear();
  s.damage.reset();
  s.fileCheck = {};
  s.passed.reset();
  s.passedFile.clear();
  s.firstReader.reset();
  s.writerOpening = {};
}

void Database::setThreadRuleHandlerForTesting(std::function<void(const char*)> handler) {
  platform::setThreadRuleHandlerForTesting(std::move(handler));
}

Database::WriteLease::WriteLease() {
  Shared& s = shared();
  if (tlsWriteDepth == 0) {
    s.writersWaiting.fetch_add(1);
    s.writerMutex.lock();
    s.writersWaiting.fetch_sub(1);
  } else {
    s.writerMutex.lock();
  }
  try {
    std::lock_guard g(s.openMutex);
    openLocked(s);
    db_ = s.writer.get();
  } catch (...) {
    s.writerMutex.unlock();
    throw;
  }
  if (tlsWriteDepth++ == 0) s.owner = std::this_thread::get_id();
  platform::enterNoWaitRegion();
}

Database::WriteLease::~WriteLease() {
  Shared& s = shared();
  platform::leaveNoWaitRegion();
  if (--tlsWriteDepth == 0) s.owner = std::thread::id();
  s.writerMutex.unlock();
}

Database::ReadLease::ReadLease() {
  if (tlsReader) {
    db_ = tlsReader;
    ++tlsReadDepth;
    return;
  }
  Shared& s = shared();
  Opened opened;
  {
    std::lock_guard g(s.openMutex);
    opened = openLocked(s);
  }
  std::unique_ptr<Connection> conn;
  {
    std::unique_lock p(s.poolMutex);
    for (;;) {
      while (!s.idle.empty() && s.idle.back()->generation != opened.generation) s.idle.pop_back();
      if (!s.idle.empty()) {
        conn = std::move(s.idle.back());
        s.idle.pop_back();
        break;
      }
      if (s.readers < kReaders) {
        ++s.readers;
        break;
      }
      s.poolFree.wait(p);
    }
  }
  if (!conn) {
    try {
      conn = std::make_unique<Connection>(opened.file, SQLite::OPEN_READONLY, opened.generation);
    } catch (...) {
      {
        std::lock_guard p(s.poolMutex);
        --s.readers;
      }
      s.poolFree.notify_one();
      throw;
    }
  }
  tlsReader = conn.release();
  tlsReadDepth = 1;
  db_ = tlsReader;
}

Database::ReadLease::~ReadLease() {
  if (--tlsReadDepth > 0) return;
  std::unique_ptr<Connection> conn(tlsReader);
  tlsReader = nullptr;
  Shared& s = shared();
  {
    std::lock_guard p(s.poolMutex);
    // A connection of a closed generation was already taken off the count.
    if (conn->generation == s.generation.load()) s.idle.push_back(std::move(conn));
  }
  s.poolFree.notify_one();
}

Transaction::Transaction() {
  depth_ = tlsTxDepth + 1;
  if (depth_ == 1) {
    lease_.db().exec("BEGIN IMMEDIATE");
    watchEventLoop();
  } else {
    lease_.db().exec("SAVEPOINT nested_" + std::to_string(depth_));
  }
  tlsTxDepth = depth_;
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      rollback();
    } catch (...) {
      // A failed rollback leaves SQLite to end the transaction itself; there
      // is nobody left to tell.
      if (!done_) end();
    }
  }
}

void Transaction::end() {
  done_ = true;
  tlsTxDepth = depth_ - 1;
  if (depth_ == 1) {
    unwatchEventLoop();
    movePendingWrites();
  }
}

void Transaction::commit() {
  if (done_) return;
  if (depth_ == 1) {
    db().exec("COMMIT");
  } else {
    db().exec("RELEASE nested_" + std::to_string(depth_));
  }
  end();
}

void Transaction::rollback() {
  if (done_) return;
  end();
  if (depth_ == 1) {
    db().exec("ROLLBACK");
  } else {
    const std::string name = "nested_" + std::to_string(depth_);
    db().exec("ROLLBACK TO " + name);
    db().exec("RELEASE " + name);
  }
}

}  // namespace store
