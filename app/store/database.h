#pragma once
// The process's one SQLite connection to TillwisePOS.db in the databases
// folder (data_paths.h). It is opened on first use and kept for the life of
// the process. A recursive mutex serialises every statement; a Transaction
// holds it from BEGIN IMMEDIATE to COMMIT/ROLLBACK, so statements from other
// threads wait while one runs, and code of the same thread inside it (a model
// call made inside the transaction) goes straight through.
//
// Never wait inside a transaction (no co_await, nested event loop or network
// call): a transaction on the UI thread would hold every other caller.

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace store {

inline constexpr int kSchemaVersion = 1;

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  Database() = delete;

  // Holds the statement mutex for one or a few statements.
  using Lock = std::unique_lock<std::recursive_mutex>;
  static Lock lock();

  // The shared connection; opens it on first use (WAL, synchronous=NORMAL,
  // busy timeout, user_version 1). Throws DatabaseError or SQLite::Exception
  // when the file cannot be opened. Use it only while holding lock() or
  // inside a Transaction.
  static SQLite::Database& connection();

  // Runs f(connection) under the statement mutex.
  template <class F>
  static decltype(auto) run(F&& f) {
    Lock l = lock();
    return f(connection());
  }

  // A prepared statement kept for the life of the connection, reset and
  // with its bindings cleared, for statements run very often. Use it only
  // while holding lock(), and reset it when done (CachedStatement does).
  static SQLite::Statement& cached(const std::string& sql);

  // The file of the open connection; empty before the first open.
  static QString openPath();
  // Counts the opens, so per-table set-up can tell a fresh connection.
  static std::uint64_t generation();

  // Tests only: closes the connection so the next use opens the file of the
  // current databases folder.
  static void closeForTesting();

  static constexpr int kBusyTimeoutMs = 5000;
};

// A cached statement for one use: locks, and resets it on leaving.
class CachedStatement {
 public:
  explicit CachedStatement(const std::string& sql) : lock_(Database::lock()), q_(Database::cached(sql)) {}
  ~CachedStatement() {
    q_.tryReset();
    q_.clearBindings();
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  SQLite::Statement& operator*() { return q_; }
  SQLite::Statement* operator->() { return &q_; }

 private:
  Database::Lock lock_;
  SQLite::Statement& q_;
};

// BEGIN IMMEDIATE ... COMMIT, or ROLLBACK when destroyed uncommitted. Inside a
// transaction already open on this thread it becomes a savepoint, so a helper
// that opens its own transaction can be called from within another one.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  SQLite::Database& db() { return *db_; }
  bool nested() const { return depth_ > 1; }

 private:
  Database::Lock lock_;
  SQLite::Database* db_ = nullptr;
  int depth_ = 0;
  bool done_ = false;
};

}  // namespace store
