/*
 * Turns the references in a party row's JSON into one SQL expression for their largest number, and
 * uses that expression both to fill the numbers' table and inside the triggers, so the first fill
 * and the later upkeep follow one rule. Reading the largest number then touches the numbers' table
 * alone. Creation can run again on the same file, and the check before it looks in sqlite_master
 * to see whether it is needed. The fields of the numbering go into the SQL text unescaped, so they
 * must be plain names without quotes.
 */
#include <app/store/ledger_numbers.h>

#include <app/store/database.h>
#include <app/store/party_models.h>

#include <cstring>
#include <string_view>

namespace store {

// The triggers hang on the table named here while the models write to their own, so a rename on
// one side alone stops the build.
static_assert(std::string_view(kCustomerReceipts.partyTable) == Customer::table);
static_assert(std::string_view(kSupplierPayments.partyTable) == Supplier::table);

namespace detail {

// Nests one SELECT per step, innermost first. A ref of "RCPT-+0012|cash" is cut to "RCPT-+0012",
// stripped to "+0012", loses its sign to give d = "0012" and its zeros to give z = "12", and
// counts as 12.
std::string ledgerNumberSql(const LedgerNumbering& n, const std::string& data) {
  const std::string blanks =
      "char(9,10,11,12,13,32,133,160,5760,8192,8193,8194,8195,8196,8197,8198,8199,8200,8201,8202,8232,8233,"
      "8239,8287,12288)";
  const std::string prefix = std::string("'") + n.prefix + "'";
  // Each step names its value once; LIMIT keeps SQLite from folding the
  // steps into one expression, which would parse an entry's JSON again for
  // every use of every value built on it.
  const std::string entries = "SELECT e.value->>'$.ref' AS r FROM json_each(CASE WHEN json_valid(" + data +
                              ") THEN " + data +
                              " ELSE '[]' END,'$.transactions') AS e WHERE typeof(e.key)='integer' AND "
                              "e.type='object' AND e.value->>'$.voucher'='" +
                              n.voucher + "' LIMIT -1";
  // The prefix is tested on the uncut ref, before any trimming, so a ref with a leading blank does
  // not count.
  const std::string heads =
      "SELECT trim(replace(CASE WHEN instr(r,'|')>0 THEN substr(r,1,instr(r,'|')-1) ELSE r END," + prefix +
      ",'')," + blanks + ") AS s FROM (" + entries + ") WHERE substr(r,1," +
      std::to_string(std::strlen(n.prefix)) + ")=" + prefix + " LIMIT -1";
  const std::string signless =
      "SELECT CASE WHEN substr(s,1,1)='+' THEN substr(s,2) ELSE s END AS d FROM (" + heads + ") LIMIT -1";
  // z exists so that its length is the number of significant digits; d is kept beside it because
  // "000" leaves z empty and yet is a valid 0, dropped later by n>=1.
  const std::string digits = "SELECT d, ltrim(d,'0') AS z FROM (" + signless + ") LIMIT -1";
  // Up to 18 digits fit 64 bits; at 19, text of equal length compares as numbers do, so the limit
  // is tested before the CAST. With no row left, max() gives NULL.
  return "(SELECT max(n) FROM (SELECT CAST(d AS INTEGER) AS n FROM (" + digits +
         ") WHERE d<>'' AND d NOT GLOB '*[^0-9]*' AND (length(z)<19 OR (length(z)=19 AND "
         "z<='9223372036854775807')) LIMIT -1) WHERE n>=1)";
}

// The numbers' table is emptied and filled afresh, so a repeated run leaves no stale rows, while
// triggers already there stay as they are.
void createLedgerNumbers(SQLite::Database& db, const LedgerNumbering& n) {
  const std::string party = n.partyTable, numbers = n.numbersTable, triggers = n.triggers;
  db.exec("CREATE TABLE IF NOT EXISTS " + party + " (id TEXT PRIMARY KEY, data TEXT)");
  db.exec("CREATE TABLE IF NOT EXISTS " + numbers + " (id TEXT PRIMARY KEY, largest INTEGER NOT NULL);" +
          "CREATE INDEX IF NOT EXISTS " + numbers + "_largest ON " + numbers + " (largest);" +
          "DELETE FROM " + numbers + ";");
  // SQLite lets a TEXT primary key be NULL, hence the test on id; a record without a number gets
  // no row, since largest is NOT NULL.
  db.exec("INSERT INTO " + numbers + " (id, largest) SELECT id, v FROM (SELECT id, " +
          ledgerNumberSql(n, "data") + " AS v FROM " + party + ") WHERE v IS NOT NULL AND id IS NOT NULL");
  // No conflict clause: inside a trigger the outer statement's (INSERT OR
  // REPLACE) would take its place. INSERT OR REPLACE takes the old row away
  // without a delete trigger, so an insert drops the id's number first.
  const auto keep = [&](const std::string& row) {
    return "DELETE FROM " + numbers + " WHERE id = " + row + ".id; INSERT INTO " + numbers +
           " (id, largest) SELECT " + row + ".id, v FROM (SELECT " + ledgerNumberSql(n, row + ".data") +
           " AS v) WHERE v IS NOT NULL AND " + row + ".id IS NOT NULL;";
  };
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggers + "_added AFTER INSERT ON " + party + " BEGIN " +
          keep("NEW") + " END");
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggers + "_removed AFTER DELETE ON " + party +
          " BEGIN DELETE FROM " + numbers + " WHERE id = OLD.id; END");
  // When an id changes from A to B, the row under A goes first and keep("NEW") then writes the one
  // under B.
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggers + "_changed AFTER UPDATE OF id, data ON " + party +
          " BEGIN DELETE FROM " + numbers + " WHERE id = OLD.id; " + keep("NEW") + " END");
}

void ensureLedgerNumbers(SQLite::Database& db, const LedgerNumbering& n) {
  SQLite::Statement q(db,
                      "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1), "
                      "(SELECT count(*) FROM sqlite_master WHERE name = ?2), "
                      "(SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?3)");
  q.bind(1, n.partyTable);
  q.bind(2, n.numbersTable);
  q.bind(3, std::string(n.triggers) + "_added");
  if (!q.executeStep()) return;
  const bool party = q.getColumn(0).getInt() > 0, numbers = q.getColumn(1).getInt() > 0,
             triggers = q.getColumn(2).getInt() > 0;
  // Ends the read of sqlite_master before the schema is changed on the same connection.
  q.reset();
  if (party && !(numbers && triggers)) createLedgerNumbers(db, n);
}

// Runs the real creation in an empty in-memory database and reads the triggers back, because
// SQLite stores the text without IF NOT EXISTS and a string built here would differ from it.
std::vector<std::pair<std::string, std::string>> ledgerNumberTriggers(const LedgerNumbering& n) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  createLedgerNumbers(db, n);
  std::vector<std::pair<std::string, std::string>> out;
  SQLite::Statement q(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
  while (q.executeStep()) out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  return out;
}

}  // namespace detail

std::string largestLedgerNumberSql(const LedgerNumbering& n) {
  return std::string("SELECT max(largest) FROM ") + n.numbersTable;
}

std::int64_t largestLedgerNumber(SQLite::Database& db, const LedgerNumbering& n) {
  SQLite::Statement q(db, largestLedgerNumberSql(n));
  // max() over an empty table still returns one row, holding NULL, which becomes 0 here.
  if (!q.executeStep() || q.getColumn(0).isNull()) return 0;
  return q.getColumn(0).getInt64();
}

}  // namespace store
