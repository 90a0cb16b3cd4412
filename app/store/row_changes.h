#pragma once
// Which rows of a table the writer has written since the last look: the
// writer's connection reports every row it inserts, updates or deletes
// (SQLite's update hook), and a reader that walks a whole table each time
// (the ledger's import) asks for the rows written since it last asked and
// reads only those again. Every write of this program goes through the one
// writer, raw SQL included; the file is written by no other program while
// it is open.

#include <cstdint>
#include <string>
#include <unordered_set>

struct sqlite3;

namespace store {

struct RowChanges {
  // Every row may have changed: the first look at the table, or the file
  // was opened afresh since the last.
  bool all = true;
  std::unordered_set<std::int64_t> rows;  // the rowids written, when not all
};

// The rows of `table` written since the last call for it (the first call
// starts the watch and answers all). Safe from any thread.
RowChanges takeRowChanges(const std::string& table);
// Whether the next takeRowChanges(table) would answer any row, without
// taking them.
bool rowsWritten(const std::string& table);

namespace detail {
// Installs the watch on a writer's connection just opened; every watched
// table then reads as all changed.
void watchRowChanges(sqlite3* writer);
}  // namespace detail

}  // namespace store
