/*
 * Keeps the ledger's accounts, tables and indexes as constant lists and derives both the creation
 * and the completeness check from them, so an entry added to a list reaches both. The check
 * compares counts from the schema catalogue and the chart with the sizes of the lists. The
 * creation runs the listed statements and then seeds the accounts. Lists and query texts are built
 * on first use and kept for the life of the process.
 */
#include <app/store/ledger_tables.h>

#include <app/store/database.h>

#include <string>
#include <utility>
#include <vector>

namespace store::ledger {

// Codes must be unique in this list: they are the primary key of op_fin_accounts, and
// ledgerComplete compares the rows found with the size of the list, so a repeated code would make
// the chart look incomplete for good. The first digit goes with the kind: 1 Asset, 2 Liability, 3
// Equity, 4 Income, 5 Expense.
const std::vector<ChartAccount>& standardChart() {
  static const std::vector<ChartAccount> chart = {
      {"1000", "Cash in hand", "Asset"},
      {"1010", "Bank", "Asset"},
      {"1020", "Card clearing", "Asset"},
      {"1100", "Accounts receivable", "Asset"},
      {"1200", "Inventory", "Asset"},
      {"1300", "Input VAT", "Asset"},
      {"1500", "Fixed assets", "Asset"},
      {"2000", "Accounts payable", "Liability"},
      {"2100", "Output VAT", "Liability"},
      {"2200", "Accrued expenses", "Liability"},
      {"2300", "Customer advances", "Liability"},
      {"3000", "Capital", "Equity"},
      {"3100", "Retained earnings", "Equity"},
      {"4000", "Sales", "Income"},
      {"4100", "Other income", "Income"},
      {"5000", "Cost of goods sold", "Expense"},
      {"5100", "Rent", "Expense"},
      {"5200", "Salaries", "Expense"},
      {"5300", "Utilities", "Expense"},
      {"5400", "Other expenses", "Expense"},
  };
  return chart;
}

// Each name must match the one inside its statement, since the check looks for the name and the
// creation runs the statement. IF NOT EXISTS leaves an existing table alone, so editing a
// statement here does not change files that already have the table.
const std::vector<LedgerTable>& ledgerTables() {
  // The constraints carry ledger rules. UNIQUE on reversal_of allows one reversal per voucher,
  // while NULLs do not clash, so ordinary vouchers are unlimited. In op_fin_lines a debit of 500
  // with a credit of 0 passes and 500 with 500 is refused. CHECK(id = 1) holds the lock and the
  // sync settings to a single row.
  static const std::vector<LedgerTable> tables = {
      {"op_fin_accounts",
       "CREATE TABLE IF NOT EXISTS op_fin_accounts (code TEXT PRIMARY KEY, name TEXT NOT NULL, "
       "kind TEXT NOT NULL)",
       {"code", "name", "kind"}},
      {"op_fin_journal",
       "CREATE TABLE IF NOT EXISTS op_fin_journal (id INTEGER PRIMARY KEY AUTOINCREMENT, day TEXT NOT NULL, "
       "kind TEXT NOT NULL, memo TEXT NOT NULL, actor TEXT NOT NULL, created TEXT NOT NULL, "
       "reversal_of INTEGER UNIQUE)",
       {"id", "day", "kind", "memo", "actor", "created", "reversal_of"}},
      // One side per line and one line per account of a voucher, whatever
      // the writer.
      {"op_fin_lines",
       "CREATE TABLE IF NOT EXISTS op_fin_lines (journal_id INTEGER NOT NULL, code TEXT NOT NULL, "
       "debit INTEGER NOT NULL, credit INTEGER NOT NULL, "
       "CHECK(debit >= 0 AND credit >= 0 AND (debit = 0 OR credit = 0)), PRIMARY KEY(journal_id, code))",
       {"journal_id", "code", "debit", "credit"}},
      {"op_fin_locks",
       "CREATE TABLE IF NOT EXISTS op_fin_locks (id INTEGER PRIMARY KEY CHECK(id = 1), "
       "through_day TEXT NOT NULL)",
       {"id", "through_day"}},
      {"op_fin_sync_settings",
       "CREATE TABLE IF NOT EXISTS op_fin_sync_settings (id INTEGER PRIMARY KEY CHECK(id = 1), "
       "start_day TEXT NOT NULL)",
       {"id", "start_day"}},
      {"op_fin_sources",
       "CREATE TABLE IF NOT EXISTS op_fin_sources (source TEXT PRIMARY KEY, journal_id INTEGER NOT NULL "
       "UNIQUE, signature TEXT NOT NULL)",
       {"source", "journal_id", "signature"}},
      {"op_fin_refund_confirm",
       "CREATE TABLE IF NOT EXISTS op_fin_refund_confirm (note TEXT PRIMARY KEY, signature TEXT NOT NULL, "
       "actor TEXT NOT NULL)",
       {"note", "signature", "actor"}},
      {"op_fin_import_status",
       "CREATE TABLE IF NOT EXISTS op_fin_import_status (id INTEGER PRIMARY KEY, updated TEXT NOT NULL, "
       "report TEXT NOT NULL)",
       {"id", "updated", "report"}},
  };
  return tables;
}

const std::vector<std::pair<const char*, const char*>>& ledgerIndexes() {
  // The statements read a period by day; the ledgers of one account read
  // its lines by code.
  static const std::vector<std::pair<const char*, const char*>> indexes = {
      {"op_fin_journal_day", "CREATE INDEX IF NOT EXISTS op_fin_journal_day ON op_fin_journal(day)"},
      {"op_fin_lines_code", "CREATE INDEX IF NOT EXISTS op_fin_lines_code ON op_fin_lines(code)"},
  };
  return indexes;
}

namespace {

// Nothing is escaped, so a name must not hold a single quote. The codes 1000 and 1010 become
// '1000','1010'.
std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ',';
    out += '\'' + n + '\'';  // names and codes are our own constants
  }
  return out;
}

// Looks for names alone, not columns. Indexes SQLite makes by itself for the keys have other names
// and are not counted.
const std::string& catalogueQuery() {
  static const std::string sql = [] {
    std::vector<std::string> names;
    for (const LedgerTable& t : ledgerTables()) names.emplace_back(t.name);
    for (const auto& index : ledgerIndexes()) names.emplace_back(index.first);
    return "SELECT count(*) FROM sqlite_master WHERE type IN ('table','index') AND name IN (" +
           quotedList(names) + ")";
  }();
  return sql;
}

// Counts by code only, so a renamed account still counts and accounts outside the standard chart
// do not disturb the result.
const std::string& chartQuery() {
  static const std::string sql = [] {
    std::vector<std::string> codes;
    for (const ChartAccount& a : standardChart()) codes.emplace_back(a.code);
    return "SELECT count(*) FROM op_fin_accounts WHERE code IN (" + quotedList(codes) + ")";
  }();
  return sql;
}

}  // namespace

bool ledgerComplete(SQLite::Database& db) {
  // Eight tables and two indexes make 10.
  const auto expected = static_cast<int>(ledgerTables().size() + ledgerIndexes().size());
  {
    // The catalogue comes first because the chart query cannot be prepared while op_fin_accounts
    // is missing.
    CachedStatement catalogue(db, catalogueQuery());
    if (!catalogue->executeStep() || catalogue->getColumn(0).getInt() != expected) return false;
  }
  CachedStatement chart(db, chartQuery());
  return chart->executeStep() && chart->getColumn(0).getInt() == static_cast<int>(standardChart().size());
}

// Tables come before the indexes built on them, and the insert is prepared only once
// op_fin_accounts exists.
void createLedgerTables(SQLite::Database& db) {
  for (const LedgerTable& t : ledgerTables()) db.exec(t.createSql);
  for (const auto& index : ledgerIndexes()) db.exec(index.second);
  SQLite::Statement insert(db, "INSERT OR IGNORE INTO op_fin_accounts (code, name, kind) VALUES (?, ?, ?)");
  for (const ChartAccount& a : standardChart()) {
    insert.bind(1, a.code);
    insert.bind(2, a.name);
    insert.bind(3, a.kind);
    insert.exec();
    // A statement that has run must be reset before it can be bound and run for the next account.
    insert.reset();
  }
}

}  // namespace store::ledger
