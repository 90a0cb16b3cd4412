#include <app/store/row_changes.h>

#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <vector>

namespace store {

namespace {

struct Watched {
  std::string table;
  RowChanges changes;
};

struct Watches {
  std::mutex mutex;
  std::vector<Watched> tables;  // a few: a list beats a map
};

Watches& watches() {
  static Watches w;
  return w;
}

// On the writer's thread, inside the statement that writes the row.
void onRowWritten(void*, int, const char*, const char* table, sqlite3_int64 rowid) {
  Watches& w = watches();
  std::lock_guard lock(w.mutex);
  for (Watched& t : w.tables)
    if (t.table == table) {
      if (!t.changes.all) t.changes.rows.insert(rowid);
      return;
    }
}

}  // namespace

RowChanges takeRowChanges(const std::string& table) {
  Watches& w = watches();
  std::lock_guard lock(w.mutex);
  for (Watched& t : w.tables)
    if (t.table == table) return std::exchange(t.changes, RowChanges{false, {}});
  w.tables.push_back({table, RowChanges{false, {}}});
  return RowChanges{};
}

bool rowsWritten(const std::string& table) {
  Watches& w = watches();
  std::lock_guard lock(w.mutex);
  for (const Watched& t : w.tables)
    if (t.table == table) return t.changes.all || !t.changes.rows.empty();
  return true;
}

namespace detail {

void watchRowChanges(sqlite3* writer) {
  {
    Watches& w = watches();
    std::lock_guard lock(w.mutex);
    for (Watched& t : w.tables) t.changes = RowChanges{};
  }
  sqlite3_update_hook(writer, &onRowWritten, nullptr);
}

}  // namespace detail

}  // namespace store
