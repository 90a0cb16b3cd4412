#pragma once
// The process's connections to TillwisePOS.db in the databases folder
// (data_paths.h), opened on first use and kept for the life of the process:
//
// - one writer, which runs every write and every write transaction. A
//   recursive lock serialises it; a Transaction holds that lock from BEGIN
//   IMMEDIATE to COMMIT/ROLLBACK, so writes from other threads wait while one
//   runs, and code of the same thread inside it goes straight through. The
//   writer runs synchronous=FULL: a committed sale survives a power cut.
// - a small pool of read-only connections (WAL readers), one per calling
//   thread at a time, so a long read on a worker never holds a write or a
//   lookup of the UI thread. Inside a write on this thread a read runs on the
//   writer instead and sees the write's own changes.
//
// No raw connection leaves the store: code reaches one only inside read() or
// write(), or through a Transaction.
//
// Never wait inside a transaction (no co_await, nested event loop or network
// call): a transaction on the UI thread would hold every other writer. The
// store checks this: the event loop of a thread that runs while a
// transaction is open on it is a fault (qFatal).

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace store {

// The schema version of the files as they were before numbered migrations:
// the tables are made by the model classes when first used.
inline constexpr int kSchemaVersion = 1;

// What kind of storage failure a store error is, for a message in plain
// words; the technical text stays in the log.
enum class StorageProblem {
  None,
  DiskFull,    // no room left on the disk
  ReadOnly,    // the file or its folder cannot be written
  Busy,        // another program holds the file
  Damaged,     // damaged, cut short, not a database, or of a shape this program did not make
  Newer,       // written by a newer version of the program
  CannotOpen,  // no folder chosen, or the file cannot be opened
  Other,
};

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& what, StorageProblem problem = StorageProblem::CannotOpen)
      : std::runtime_error(what), problem_(problem) {}
  StorageProblem problem() const { return problem_; }

 private:
  StorageProblem problem_;
};

// The kind of a failure thrown by the store or SQLite; Other for anything
// else. An I/O error with the disk nearly full counts as a full disk.
StorageProblem problemOf(const std::exception& e);

// One numbered step of the schema: runs inside its own transaction on the
// writer when a file's user_version is below `version`, which then becomes
// the file's user_version. Steps run in the order of their versions.
using MigrationStep = std::function<void(SQLite::Database&)>;
// Registers a step (version >= 2, each version once); it takes effect at the
// next open of the file. Throws std::invalid_argument otherwise.
void registerMigration(int version, const char* name, MigrationStep step);
// The highest schema version this program knows (kSchemaVersion when no step
// is registered). A file written by a newer program is refused.
int knownSchemaVersion();
// Tests only: forgets a registered step.
void unregisterMigrationForTesting(int version);

class Database {
 public:
  Database() = delete;

  // Runs f(SQLite::Database&) on a read-only connection of the pool, never
  // under the writer's lock; nested read() calls on one thread reuse the same
  // connection. On a thread that holds the writer (inside a Transaction or a
  // write()) it runs on the writer instead. Opens the file on first use;
  // throws DatabaseError or SQLite::Exception when it cannot.
  template <class F>
  static decltype(auto) read(F&& f) {
    if (holdsWriter()) return write(std::forward<F>(f));
    ReadLease lease;
    return std::forward<F>(f)(lease.db());
  }

  // Runs f(SQLite::Database&) on the writer holding its lock; inside a
  // Transaction of this thread it joins that transaction.
  template <class F>
  static decltype(auto) write(F&& f) {
    WriteLease lease;
    return std::forward<F>(f)(lease.db());
  }

  // A prepared statement of `db` (a connection handed out by read() or
  // write()), kept for the life of that connection, for statements run very
  // often. Use it only inside the read()/write() that gave `db`; reset it
  // when done (CachedStatement does).
  static SQLite::Statement& cached(SQLite::Database& db, const std::string& sql);
  // The same for a write of the writer that supplies every key column of its
  // row (detail::prepareSupplyingKeys says what differs), kept apart from
  // the statement of the same text prepared as usual.
  static SQLite::Statement& cachedSupplyingKeys(SQLite::Database& db, const std::string& sql);

  // Opens the file when not yet open and answers the generation of the open
  // connections (counts the opens, so per-table set-up can tell a fresh one).
  static std::uint64_t open();
  // The program's first read, before the writer is made: checks the file
  // as open() does and runs read(db) on the read-only connection that
  // checked it, then opens the writer on a worker, and answers true. The
  // writer's connection parses the whole schema again at its first statement
  // (a few milliseconds), which a screen waiting for this read need not wait
  // for. Answers false, having read nothing, when the writer must come
  // first: a file not made yet, not in WAL mode or with a schema step to
  // run, or the file open already. `read` gets that connection alone (no
  // other store call). Throws as open() does for a refused file.
  static bool readBeforeWriting(const std::function<void(SQLite::Database&)>& read);
  // The file of the open connections; empty before the first open.
  static QString openPath();
  // Copies what the log holds back into the file (a passive checkpoint) on
  // a connection of its own, holding no lock of the store: a long run of
  // commits (an import) calls it between them, so that the commit that
  // finds the log grown long, often a sale's, has little to copy while it
  // holds the writer. Nothing happens before the first open or on a
  // damaged file; a failure is ignored (the next commit copies it).
  static void checkpointAside();
  // Waits (a tenth of a second at most) until no other thread waits for the
  // writer: a long run of transactions (an import) calls it between two, so
  // that a sale waiting meanwhile goes first. Returns at once on a thread
  // that holds the writer.
  static void letWaitingWritersIn();
  static std::uint64_t generation();
  // Whether this thread holds the writer's lock (inside a write() or a
  // Transaction).
  static bool holdsWriter();

  // Moves a table's write counter (TableSlot::writes) for a write just made
  // on this thread's writer. Inside a transaction the counter moves again
  // when the outermost transaction ends, so a reader that read the counter
  // before the commit and the rows before it too still sees a change.
  static void noteWrite(std::atomic<std::uint64_t>& counter);

  // Called (on a worker thread) when the check of the whole file, run in the
  // background after an open, finds it damaged: from then on every read and
  // write fails with that error, and nothing more is written to the file.
  static void setDamageHandler(std::function<void(const DatabaseError&)> handler);
  // Waits for the background check of the file, when one runs.
  static void waitForFileCheck();

  // Tests only: closes every connection so the next use opens the file of the
  // current databases folder. No read or write may be running.
  static void closeForTesting();
  // Tests only: files larger than this are checked whole in the background
  // after the open instead of before it.
  static void setInlineCheckLimitForTesting(qint64 bytes);
  // Tests only: called instead of qFatal when a thread rule is broken (the
  // event loop ran inside a transaction); nullptr restores qFatal.
  static void setThreadRuleHandlerForTesting(std::function<void(const char*)> handler);
  // The largest number of read-only connections open at once; a further
  // reader waits for one to come free.
  static constexpr int kReaders = 4;

  static constexpr int kBusyTimeoutMs = 5000;

 private:
  friend class Transaction;

  class ReadLease {
   public:
    ReadLease();
    ~ReadLease();
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;
    SQLite::Database& db() { return *db_; }

   private:
    SQLite::Database* db_;
  };

  class WriteLease {
   public:
    WriteLease();
    ~WriteLease();
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;
    SQLite::Database& db() { return *db_; }

   private:
    SQLite::Database* db_ = nullptr;
  };
};

// A cached statement for one use inside read() or write(): resets it on
// leaving.
class CachedStatement {
 public:
  CachedStatement(SQLite::Database& db, const std::string& sql) : q_(Database::cached(db, sql)) {}
  // Database::cachedSupplyingKeys when `suppliesKeys`, else Database::cached.
  CachedStatement(SQLite::Database& db, const std::string& sql, bool suppliesKeys)
      : q_(suppliesKeys ? Database::cachedSupplyingKeys(db, sql) : Database::cached(db, sql)) {}
  ~CachedStatement() {
    q_.tryReset();
    q_.clearBindings();
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  SQLite::Statement& operator*() { return q_; }
  SQLite::Statement* operator->() { return &q_; }

 private:
  SQLite::Statement& q_;
};

// BEGIN IMMEDIATE ... COMMIT on the writer, or ROLLBACK when destroyed
// uncommitted. Inside a transaction already open on this thread it becomes a
// savepoint, so a helper that opens its own transaction can be called from
// within another one.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  SQLite::Database& db() { return lease_.db(); }
  bool nested() const { return depth_ > 1; }

 private:
  void end();
  Database::WriteLease lease_;
  int depth_ = 0;
  bool done_ = false;
};

}  // namespace store
