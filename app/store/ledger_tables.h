#pragma once
// The finance ledger's own tables in the store's file: the chart of
// accounts, the journal and its lines, the period lock, and the posting
// tables of the automatic import (its start day, what each document posted,
// the confirmed refunds, the last result). The store makes them in a schema
// step; the ledger makes again whatever a hand-edited file lacks.

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <utility>
#include <vector>

namespace store::ledger {

// One account of the standard chart.
struct ChartAccount {
  const char* code;
  const char* name;
  const char* kind;
};
// The standard chart, in the order it is seeded.
const std::vector<ChartAccount>& standardChart();

// A ledger table with the columns the ledger reads and writes.
struct LedgerTable {
  const char* name;
  const char* createSql;
  std::vector<const char*> columns;
};
// The fixed set of ledger tables; no other table name ever reaches SQL text.
const std::vector<LedgerTable>& ledgerTables();
// The indexes over them, each as its name and statement.
const std::vector<std::pair<const char*, const char*>>& ledgerIndexes();

// Whether every table and index above exists and the chart holds every
// standard account: one look in the schema catalogue and one count, for a
// connection handed out by Database::read or write.
bool ledgerComplete(SQLite::Database& db);

// Makes whatever is missing and seeds the chart with insert-or-ignore (an
// account already there keeps its name and kind). Idempotent; run it on the
// writer, inside a transaction.
void createLedgerTables(SQLite::Database& db);

}  // namespace store::ledger
