#pragma once
// Counts the flushes to the disk (xSync) that SQLite asks for, per kind of
// file, while it lives: it puts a counting layer over SQLite's default file
// system and reopens the store's connections through it, and takes it away
// again (reopening once more) when it goes. Tests see how many disk flushes
// a run of commits costs, and that a commit that must survive a power cut
// gets its flush.

#include <atomic>

struct sqlite3_vfs;

namespace test_support {

class DiskSyncCount {
 public:
  DiskSyncCount();
  ~DiskSyncCount();
  DiskSyncCount(const DiskSyncCount&) = delete;
  DiskSyncCount& operator=(const DiskSyncCount&) = delete;

  int wal() const { return wal_.load(); }            // of the write-ahead log
  int database() const { return database_.load(); }  // of the database file itself
  void reset() {
    wal_ = 0;
    database_ = 0;
  }

  // Used by the layer.
  std::atomic<int> wal_{0}, database_{0};

 private:
  sqlite3_vfs* layer_ = nullptr;
};

}  // namespace test_support
