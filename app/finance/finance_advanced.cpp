/*
 * Sets up the extra finance tables, answers the month reports over them and the ledger, matches
 * bank statement items to vouchers, and posts depreciation and disposals of fixed assets. The
 * writing methods check their arguments, call readyNow, open a transaction, read and check the
 * rows they depend on, write and commit; a refusal on the way leaves nothing written. readyNow
 * comes before the transaction because it may need one of its own. Reports run from a key through
 * views() to runView and readRows. What the methods share lives in the database, along with the
 * lock day read through FinanceEngine.
 */
#include <app/finance/finance_advanced.h>

#include <app/finance/finance_engine.h>
#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace finance {

namespace {

// In the order they are made; the set-up makes them and the four accounts
// in one transaction, so a refused set-up leaves none of them.
constexpr std::array<const char*, 15> kToolSchema = {
    "CREATE TABLE IF NOT EXISTS op_fin_aging_review (month TEXT NOT NULL, source TEXT NOT NULL, "
    "due TEXT NOT NULL, outstanding INTEGER NOT NULL, actor TEXT NOT NULL, reviewed TEXT NOT NULL, "
    "PRIMARY KEY(month, source))",
    "CREATE TABLE IF NOT EXISTS op_fin_cost_moves (voucher INTEGER NOT NULL, sku TEXT NOT NULL, "
    "day TEXT NOT NULL, qty INTEGER NOT NULL, value INTEGER NOT NULL, actor TEXT NOT NULL, "
    "PRIMARY KEY(voucher, sku))",
    "CREATE TABLE IF NOT EXISTS op_fin_statement_checks (id INTEGER PRIMARY KEY AUTOINCREMENT, month TEXT, "
    "code TEXT, opening INTEGER, closing INTEGER, statement_difference INTEGER, ledger INTEGER, "
    "outstanding INTEGER, adjusted_difference INTEGER, unmatched INTEGER, actor TEXT, created TEXT)",
    "CREATE TABLE IF NOT EXISTS op_fin_assets (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "category TEXT NOT NULL, acquisition INTEGER UNIQUE NOT NULL, day TEXT NOT NULL, cost INTEGER NOT NULL, "
    "residual INTEGER NOT NULL, months INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS op_fin_asset_disposals (asset INTEGER PRIMARY KEY, journal INTEGER UNIQUE "
    "NOT NULL, day TEXT NOT NULL, proceeds INTEGER NOT NULL, book INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS op_fin_depreciation (asset INTEGER NOT NULL, month TEXT NOT NULL, "
    "amount INTEGER NOT NULL, journal INTEGER UNIQUE NOT NULL, PRIMARY KEY(asset, month))",
    "CREATE TABLE IF NOT EXISTS op_fin_bank_items (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL, "
    "ref TEXT NOT NULL, day TEXT NOT NULL, amount INTEGER NOT NULL, journal INTEGER, UNIQUE(code, ref), "
    "UNIQUE(code, journal))",
    "CREATE TABLE IF NOT EXISTS op_fin_cash_class (journal INTEGER PRIMARY KEY, category TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS op_fin_centers (code TEXT PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS op_fin_center_tags (journal INTEGER PRIMARY KEY, center TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS op_fin_budgets (month TEXT NOT NULL, code TEXT NOT NULL, center TEXT NOT "
    "NULL, "
    "amount INTEGER NOT NULL, PRIMARY KEY(month, code, center))",
    // The ledger lines that no statement item matches are found from the
    // item side by voucher; the costs of one item are summed by item, and
    // the costing order is checked by day and voucher.
    "CREATE INDEX IF NOT EXISTS op_fin_bank_items_journal ON op_fin_bank_items(journal)",
    "CREATE INDEX IF NOT EXISTS op_fin_cost_moves_sku ON op_fin_cost_moves(sku)",
    "CREATE INDEX IF NOT EXISTS op_fin_cost_moves_day ON op_fin_cost_moves(day, voucher)",
    // A costed sale checks the inventory account's balance: summed from
    // this index alone, not a table look-up per line.
    "CREATE INDEX IF NOT EXISTS op_fin_lines_code_amounts ON op_fin_lines(code, debit, credit)",
};

// Gives two counts in one row: how many of the named tables and indexes exist, and how many of the
// four accounts have exactly the expected name and kind. The names repeat kToolSchema and
// kAccounts by hand. An entry added there but not here keeps the counts from ever agreeing, and
// makeTools would then run on every call.
constexpr const char* kToolCatalogue =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'index') AND name IN ("
    "'op_fin_aging_review', 'op_fin_cost_moves', 'op_fin_statement_checks', 'op_fin_assets', "
    "'op_fin_asset_disposals', 'op_fin_depreciation', 'op_fin_bank_items', 'op_fin_cash_class', "
    "'op_fin_centers', 'op_fin_center_tags', 'op_fin_budgets', 'op_fin_bank_items_journal', "
    "'op_fin_cost_moves_sku', 'op_fin_cost_moves_day', 'op_fin_lines_code_amounts')), "
    "(SELECT count(*) FROM op_fin_accounts WHERE (code = '1590' AND name = 'Accumulated depreciation' AND "
    "kind = 'Asset') OR (code = '5500' AND name = 'Depreciation expense' AND kind = 'Expense') OR "
    "(code = '4200' AND name = 'Asset disposal gain' AND kind = 'Income') OR (code = '5600' AND "
    "name = 'Asset disposal loss' AND kind = 'Expense'))";

// The kind is compared as text by the views and by budgetNow, so it must keep the spelling used
// there.
struct ToolAccount {
  const char* code;
  const char* name;
  const char* kind;
};
// Depreciation debits 5500 and credits 1590; a disposal clears 1590 and books its gain to 4200 or
// its loss to 5600.
constexpr std::array<ToolAccount, 4> kAccounts = {{
    {"1590", "Accumulated depreciation", "Asset"},
    {"5500", "Depreciation expense", "Expense"},
    {"4200", "Asset disposal gain", "Income"},
    {"5600", "Asset disposal loss", "Expense"},
}};

QString toolText(const SQLite::Column& c) { return QString::fromStdString(c.getString()); }

// Compares the counts with the array sizes, so a set-up that is only partly there counts as
// incomplete.
bool toolsComplete(SQLite::Database& db) {
  store::CachedStatement q(db, kToolCatalogue);
  return q->executeStep() && q->getColumn(0).getInt() == static_cast<int>(kToolSchema.size()) &&
         q->getColumn(1).getInt() == static_cast<int>(kAccounts.size());
}

// Fills in whatever is missing and leaves what exists alone, so it can be run again over a partial
// set-up. It opens no transaction; the caller must hold one for a refusal to undo the earlier
// steps.
void makeTools(SQLite::Database& db) {
  for (const char* sql : kToolSchema) db.exec(sql);
  for (const ToolAccount& a : kAccounts) {
    {
      // OR IGNORE passes silently over a code that is already taken, which is why the row is read
      // back below.
      store::CachedStatement insert(
          db, "INSERT OR IGNORE INTO op_fin_accounts (code, name, kind) VALUES (?, ?, ?)");
      insert->bind(1, a.code);
      insert->bind(2, a.name);
      insert->bind(3, a.kind);
      insert->exec();
    }
    store::CachedStatement back(db, "SELECT name, kind FROM op_fin_accounts WHERE code = ?");
    back->bind(1, a.code);
    // Refuses when the code belongs to another account. If 4200 already existed under a different
    // name, disposal gains would otherwise be posted to it.
    if (!back->executeStep() || back->getColumn(0).getString() != a.name ||
        back->getColumn(1).getString() != a.kind)
      refuse(QStringLiteral("Account ") + QLatin1String(a.code) +
             QStringLiteral(" is already assigned differently. Review Chart of Accounts."));
  }
}

// Runs a view's statement and reads every row by its own column names.
std::vector<ViewRow> readRows(SQLite::Statement& q) {
  std::vector<ViewRow> out;
  const int columns = q.getColumnCount();
  std::vector<QString> names;
  names.reserve(static_cast<std::size_t>(columns));
  // The names are taken once, before the first row, and copied into each row, so the aliases in
  // the SQL are the field names that callers see.
  for (int i = 0; i < columns; ++i) names.push_back(QString::fromUtf8(q.getColumnName(i)));
  while (q.executeStep()) {
    ViewRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      const SQLite::Column c = q.getColumn(i);
      QVariant v;
      // NULL matches none of the branches and leaves an invalid QVariant. That is how an asset
      // without a disposal shows its disposed_day, and an invoice without a review its due date.
      if (c.isInteger())
        v = QVariant::fromValue<qint64>(c.getInt64());
      else if (c.isFloat())
        v = c.getDouble();
      else if (c.isText())
        v = QString::fromUtf8(c.getText(), c.getBytes());
      row.emplace_back(names[static_cast<std::size_t>(i)], std::move(v));
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Binds the month bounds a view's statement names: ?1 the first day, ?2
// the month end, ?3 the month.
std::vector<ViewRow> runView(SQLite::Database& db, const char* sql, const std::string& first,
                             const std::string& last, const std::string& month) {
  store::CachedStatement q(db, sql);
  // SQLite reports the highest parameter number, not how many are used. Statement Check names only
  // ?3 and still gives 3, so all three are bound; Unmatched Bank Ledger gives 2, and Cost Centers
  // gives 0 and binds nothing.
  const int params = q->getBindParameterCount();
  if (params >= 1) q->bind(1, first);
  if (params >= 2) q->bind(2, last);
  if (params >= 3) q->bind(3, month);
  return readRows(*q);
}

// Builds the aging statement for one side from fixed text alone. The character after ':' is ';',
// so the range from 'orders:' up to 'orders;' holds just the sources with that prefix, without a
// LIKE.
std::string agingSql(bool customers) {
  const std::string lo = customers ? "'orders:'" : "'purchases:'";
  const std::string hi = customers ? "'orders;'" : "'purchases;'";
  const std::string amount = customers ? "l.debit" : "l.credit";
  const std::string code = customers ? "'1100'" : "'2000'";
  // The LEFT JOIN keeps invoices without a review for the month, shown as 'Needs review'. Nothing
  // outstanding is tested before the days, so a paid invoice is never overdue. For April 2024 a
  // due date of 2024-03-31 is 30 days late and falls in the first bucket, 2024-03-30 is 31 days
  // late and falls in the second. The literals break after the dash bytes because a hex escape
  // would take the digits that follow as part of itself.
  return "SELECT s.source AS source, j.day AS invoice_date, " + amount +
         " AS original_amount, r.due AS due, r.outstanding AS outstanding, r.actor AS actor, "
         "r.reviewed AS reviewed, CASE WHEN r.source IS NULL THEN 'Needs review' "
         "WHEN r.outstanding = 0 THEN 'Settled' "
         "WHEN julianday(?2) - julianday(r.due) <= 0 THEN 'Not due' "
         "WHEN julianday(?2) - julianday(r.due) <= 30 THEN '1\xE2\x80\x93"
         "30' "
         "WHEN julianday(?2) - julianday(r.due) <= 60 THEN '31\xE2\x80\x93"
         "60' "
         "WHEN julianday(?2) - julianday(r.due) <= 90 THEN '61\xE2\x80\x93"
         "90' "
         "ELSE 'Over 90' END AS aging_bucket "
         "FROM op_fin_sources s JOIN op_fin_journal j ON j.id = s.journal_id "
         "JOIN op_fin_lines l ON l.journal_id = j.id AND l.code = " +
         code +
         " LEFT JOIN op_fin_aging_review r ON r.month = ?3 AND r.source = s.source WHERE s.source >= " + lo +
         " AND s.source < " + hi + " AND " + amount +
         " > 0 AND j.day <= ?2 AND NOT EXISTS (SELECT 1 FROM op_fin_journal x WHERE x.reversal_of = j.id "
         "AND x.day <= ?2) ORDER BY j.day, j.id";
}

// Ties the key a caller asks for to the statement that answers it.
struct ViewSql {
  const char* key;
  const char* sql;  // nullptr: computed elsewhere
};

// The order of the list matters twice: viewKeys hands it out as it stands, and costStockNow takes
// Weighted Cost by its index 3. An entry put before that one would change what costStockNow
// returns.
const std::vector<ViewSql>& views() {
  // Days are YYYY-MM-DD text, so comparing strings compares dates. Cash Flow, Center Results and
  // Budgets look for a voucher's own class or tag first and then for that of the voucher it
  // reverses, so a reversal offsets its original under the same heading. Center Results and
  // Budgets leave out 'Auto fiscal close' vouchers, which would otherwise count in the results. A
  // budget with an empty center is compared with the whole account, tagged or not. Weighted Cost
  // divides by 1000, so a stored 2500 shows as 2.5.
  static const std::vector<ViewSql> all = {
      {"Refund Review",
       "SELECT o.id AS id, CASE WHEN EXISTS (SELECT 1 FROM op_fin_sources s WHERE s.source = 'orders:' || "
       "o.id) "
       "THEN 'Posted' WHEN EXISTS (SELECT 1 FROM op_fin_refund_confirm c WHERE c.note = o.id) "
       "THEN 'Confirmed; refresh Accounting' ELSE 'Review required' END AS status "
       "FROM orders o WHERE o.id >= 'CN-' AND o.id < 'CN.' ORDER BY o.id"},
      {"Customer Aging", nullptr},
      {"Supplier Aging", nullptr},
      {"Weighted Cost",
       "SELECT sku AS sku, SUM(qty) / 1000.0 AS base_quantity, SUM(value) AS amount FROM op_fin_cost_moves "
       "GROUP BY sku ORDER BY sku"},
      {"Reviewed COGS",
       "SELECT j.id AS id, j.day AS day, j.memo AS memo, COALESCE((SELECT SUM(cl.debit) FROM op_fin_journal "
       "c "
       "JOIN op_fin_lines cl ON cl.journal_id = c.id AND cl.code = '5000' WHERE c.kind = 'Auto reviewed "
       "COGS' "
       "AND c.memo = 'Verified cost for sale ' || j.id), 0) AS amount FROM op_fin_journal j "
       "WHERE j.day >= ?1 AND j.day <= ?2 AND j.kind = 'Auto orders' AND EXISTS (SELECT 1 FROM op_fin_lines "
       "l "
       "WHERE l.journal_id = j.id AND l.code = '4000' AND l.credit > 0) AND NOT EXISTS (SELECT 1 FROM "
       "op_fin_journal r WHERE r.reversal_of = j.id) ORDER BY j.day, j.id"},
      {"Fixed Assets",
       "SELECT a.id AS id, a.name AS name, a.category AS category, a.acquisition AS acquisition, a.day AS "
       "day, "
       "a.cost AS cost, a.residual AS residual, a.months AS months, d.day AS disposed_day, "
       "COALESCE((SELECT SUM(p.amount) FROM op_fin_depreciation p WHERE p.asset = a.id AND NOT EXISTS "
       "(SELECT 1 FROM op_fin_journal r WHERE r.reversal_of = p.journal)), 0) AS depreciated, "
       "CASE WHEN EXISTS (SELECT 1 FROM op_fin_journal r WHERE r.reversal_of = a.acquisition) THEN 1 ELSE 0 "
       "END AS acquisition_reversed FROM op_fin_assets a LEFT JOIN op_fin_asset_disposals d ON d.asset = "
       "a.id "
       "ORDER BY a.id"},
      {"Statement Check",
       "SELECT id AS id, month AS month, code AS code, opening AS opening, closing AS closing, "
       "statement_difference AS statement_difference, ledger AS ledger, outstanding AS outstanding, "
       "adjusted_difference AS adjusted_difference, unmatched AS unmatched, actor AS actor, created AS "
       "created "
       "FROM op_fin_statement_checks WHERE month = ?3 ORDER BY id DESC"},
      {"VAT Ledger",
       "SELECT l.code AS code, a.name AS name, SUM(l.debit) AS debit, SUM(l.credit) AS credit, "
       "SUM(l.credit - l.debit) AS amount FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id "
       "JOIN op_fin_accounts a ON a.code = l.code WHERE l.code IN ('1300', '2100') AND j.day >= ?1 AND "
       "j.day <= ?2 GROUP BY l.code, a.name ORDER BY l.code"},
      {"Center Allocation",
       "SELECT j.kind AS kind, count(*) AS unassigned FROM op_fin_journal j WHERE j.day >= ?1 AND j.day <= "
       "?2 "
       "AND j.reversal_of IS NULL AND NOT EXISTS (SELECT 1 FROM op_fin_journal r WHERE r.reversal_of = j.id) "
       "AND NOT EXISTS (SELECT 1 FROM op_fin_center_tags t WHERE t.journal = j.id) GROUP BY j.kind "
       "ORDER BY j.kind"},
      {"Bank Reconciliation",
       "SELECT b.id AS id, b.code AS code, b.ref AS ref, b.day AS day, b.amount AS amount, b.journal AS "
       "journal, "
       "CASE WHEN b.journal IS NULL THEN 'Unmatched' WHEN EXISTS (SELECT 1 FROM op_fin_journal r WHERE "
       "r.reversal_of = b.journal) THEN 'Voucher reversed \xE2\x80\x94 review' ELSE 'Matched' END AS status "
       "FROM op_fin_bank_items b WHERE b.day >= ?1 AND b.day <= ?2 ORDER BY b.day, b.id"},
      {"Unmatched Bank Ledger",
       "SELECT j.id AS id, j.day AS day, j.memo AS memo, l.code AS code, l.debit - l.credit AS amount "
       "FROM op_fin_lines l JOIN op_fin_journal j ON j.id = l.journal_id WHERE l.code IN ('1010', '1020') "
       "AND "
       "j.day <= ?2 AND NOT EXISTS (SELECT 1 FROM op_fin_bank_items b WHERE "
       "b.journal = j.id AND b.code = l.code AND b.day <= ?2) ORDER BY j.day, j.id, l.code"},
      {"Cash Flow",
       "SELECT j.id AS id, j.day AS day, j.memo AS memo, COALESCE(c.category, rc.category, 'Unclassified') "
       "AS category, t.amount AS amount FROM (SELECT l.journal_id AS jid, SUM(l.debit - l.credit) AS amount "
       "FROM op_fin_journal m JOIN op_fin_lines l ON l.journal_id = m.id WHERE m.day >= ?1 AND m.day <= ?2 "
       "AND l.code IN ('1000', '1010') GROUP BY l.journal_id HAVING SUM(l.debit - l.credit) <> 0) t "
       "JOIN op_fin_journal j ON j.id = t.jid LEFT JOIN op_fin_cash_class c ON c.journal = j.id "
       "LEFT JOIN op_fin_cash_class rc ON rc.journal = j.reversal_of ORDER BY j.day, j.id"},
      {"Cost Centers", "SELECT code AS code, name AS name FROM op_fin_centers ORDER BY code"},
      {"Center Results",
       "SELECT COALESCE(t.center, rt.center, 'Unassigned') AS center, a.kind AS kind, "
       "SUM(CASE WHEN a.kind = 'Income' THEN l.credit - l.debit ELSE l.debit - l.credit END) AS amount "
       "FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id JOIN op_fin_accounts a ON "
       "a.code = l.code LEFT JOIN op_fin_center_tags t ON t.journal = j.id LEFT JOIN op_fin_center_tags rt "
       "ON "
       "rt.journal = j.reversal_of WHERE j.day >= ?1 AND j.day <= ?2 AND j.kind <> 'Auto fiscal close' AND "
       "a.kind IN ('Income', 'Expense') GROUP BY 1, 2 ORDER BY 1, 2"},
      {"Budgets",
       "SELECT b.month AS month, b.code AS code, b.center AS center, b.amount AS amount, a.name AS name, "
       "a.kind AS kind, COALESCE((SELECT SUM(CASE WHEN a.kind = 'Income' THEN l.credit - l.debit ELSE "
       "l.debit - l.credit END) FROM op_fin_lines l JOIN op_fin_journal j ON j.id = l.journal_id "
       "LEFT JOIN op_fin_center_tags t ON t.journal = j.id LEFT JOIN op_fin_center_tags rt ON "
       "rt.journal = j.reversal_of WHERE l.code = b.code AND j.day >= ?1 AND j.day <= ?2 AND "
       "j.kind <> 'Auto fiscal close' AND (b.center = '' OR COALESCE(t.center, rt.center) = b.center)), 0) "
       "AS actual FROM op_fin_budgets b JOIN op_fin_accounts a ON a.code = b.code WHERE b.month = ?3 "
       "ORDER BY b.code, b.center"},
  };
  return all;
}

// Reads only the first seven characters, so a full day works as well as a month; lifeMonth relies
// on that.
std::pair<int, int> monthParts(const QString& m) { return {m.left(4).toInt(), m.mid(5, 2).toInt()}; }

// Life month of a month against an acquisition day: 0 for its own month.
std::int64_t lifeMonth(const QString& month, const QString& acquisitionDay) {
  const auto [y, m] = monthParts(month);
  const auto [ay, am] = monthParts(acquisitionDay);
  // Acquired on 2023-11-20 and asked for 2024-02, this is 1 × 12 + (2 − 11) = 3. A month before
  // the acquisition gives a negative number.
  return std::int64_t(y - ay) * 12 + (m - am);
}

// The lock's day checked against a day already known to be valid, for a
// loop that reads the lock once.
void afterLock(const std::optional<QString>& locked, const QString& day) {
  // The lock day itself is closed: with a lock at 2024-03-31 the first open day is 2024-04-01.
  // Without a lock every day passes.
  if (locked && day <= *locked) refuse(QStringLiteral("Accounting period is locked."));
}

// The statement must be a plain count with one parameter. A count gives a row even when nothing
// matches, so the result of the step needs no check.
std::int64_t countOf(SQLite::Database& db, const char* sql, std::int64_t key) {
  store::CachedStatement q(db, sql);
  q->bind(1, static_cast<std::int64_t>(key));
  q->executeStep();
  return q->getColumn(0).getInt64();
}

// The asset as registered. The day is that of the acquisition voucher, from which the months of
// its life are counted.
struct AssetRow {
  QString day;
  std::int64_t acquisition = 0;
  std::int64_t cost = 0;
  std::int64_t residual = 0;
  std::int64_t months = 0;
};

// Refuses an unknown number, so callers get a real asset or no return at all.
AssetRow readAsset(SQLite::Database& db, std::int64_t id) {
  store::CachedStatement q(db,
                           "SELECT day, acquisition, cost, residual, months FROM op_fin_assets WHERE id = ?");
  q->bind(1, static_cast<std::int64_t>(id));
  if (!q->executeStep()) refuse(QStringLiteral("Asset not found."));
  // The values fill AssetRow by position; the column order and the order of the fields must change
  // together.
  return {toolText(q->getColumn(0)), q->getColumn(1).getInt64(), q->getColumn(2).getInt64(),
          q->getColumn(3).getInt64(), q->getColumn(4).getInt64()};
}

// A statement line as stored. No journal means that it is not matched to a voucher.
struct BankItem {
  QString code;
  QString day;
  std::int64_t amount = 0;
  std::optional<std::int64_t> journal;
};

BankItem readItem(SQLite::Database& db, std::int64_t id) {
  store::CachedStatement q(db, "SELECT code, day, amount, journal FROM op_fin_bank_items WHERE id = ?");
  q->bind(1, static_cast<std::int64_t>(id));
  if (!q->executeStep()) refuse(QStringLiteral("Statement item not found."));
  BankItem item{toolText(q->getColumn(0)), toolText(q->getColumn(1)), q->getColumn(2).getInt64(),
                std::nullopt};
  // NULL is tested first because reading it as a number gives 0, which would look like a matched
  // voucher.
  if (!q->getColumn(3).isNull()) item.journal = q->getColumn(3).getInt64();
  return item;
}

// Adds the item unmatched. The pair of code and ref is unique in the table, so a repeated
// reference makes the insert throw; the CSV import looks for it beforehand.
void insertBankItem(SQLite::Database& db, const QString& code, const QString& ref, const QString& day,
                    std::int64_t amount) {
  store::CachedStatement q(db,
                           "INSERT INTO op_fin_bank_items (code, ref, day, amount, journal) "
                           "VALUES (?, ?, ?, ?, NULL)");
  q->bind(1, code.toStdString());
  q->bind(2, ref.toStdString());
  q->bind(3, day.toStdString());
  q->bind(4, static_cast<std::int64_t>(amount));
  q->exec();
}

// These two accounts have statements to reconcile: 1010 the bank and 1020 card clearing.
bool isBankCode(const QString& code) {
  return code == QLatin1String("1010") || code == QLatin1String("1020");
}

}  // namespace

// ---------------------------------------------------------------- store

const QStringList& FinanceAdvanced::viewKeys() {
  // Built from views() on the first call and kept, so the keys offered and the keys reportNow
  // accepts can't drift apart.
  static const QStringList keys = [] {
    QStringList out;
    for (const ViewSql& v : views()) out << QString::fromLatin1(v.key);
    return out;
  }();
  return keys;
}

// Must run before anything touches the tool tables. It normally costs one read; only an incomplete
// set-up opens a write transaction.
void FinanceAdvanced::readyNow() {
  // The index on op_fin_lines and the four account rows need ledger tables that kToolSchema does
  // not create, so the engine gets ready first.
  FinanceEngine::readyNow();
  bool complete = false;
  try {
    // If the count itself fails, that is taken as not complete rather than as an error, and the
    // set-up below either repairs the state or reports the real failure.
    complete = store::Database::read([](SQLite::Database& db) { return toolsComplete(db); });
  } catch (const SQLite::Exception&) {
    complete = false;
  }
  if (complete) return;
  // Two callers may both find the set-up incomplete and arrive here. The second then changes
  // nothing, since the statements skip what already exists.
  store::Transaction t;
  makeTools(t.db());
  t.commit();
}

// ---------------------------------------------------------------- checks

QString FinanceAdvanced::month(const QString& text) {
  // Takes the exact form only: 2024-13, 2024-3 and a month with spaces around it are refused. The
  // text comes back unchanged, so most callers use this just as a check.
  static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-(0[1-9]|1[0-2])$"));
  if (!shape.match(text).hasMatch()) refuse(QStringLiteral("Use YYYY-MM."));
  return text;
}

// Validates the month itself, so callers may use it in place of month().
QString FinanceAdvanced::monthEnd(const QString& m) {
  month(m);
  const auto [y, mm] = monthParts(m);
  const QDate first(y, mm, 1);
  // Going to the next month and one day back finds the length of the month, leap years included:
  // 2024-02 gives 2024-03-01 and then 2024-02-29.
  return FinanceEngine::day(first.addMonths(1).addDays(-1));
}

// Today is still accepted. The canonical form is tested first because the comparison with today is
// one of text.
QString FinanceAdvanced::day(const QString& text) {
  if (!FinanceEngine::isCanonicalDay(text) || text > FinanceEngine::today())
    refuse(QStringLiteral("Enter a valid date, not in the future."));
  return text;
}

// Three conditions in one call: a valid day, not in the future, and after the lock. Passing a
// month end therefore also demands that the month has reached its last day.
void FinanceAdvanced::unlocked(SQLite::Database& db, const QString& d) {
  day(d);
  afterLock(FinanceEngine::lockedThrough(db), d);
}

// Finds a voucher that still counts: it exists, is not a reversal and has not been reversed. Some
// callers need its fields, others ignore the result and call it only for the refusal. It uses the
// caller's connection, so it sees the state inside the open transaction.
ActiveVoucher FinanceAdvanced::activeJournal(SQLite::Database& db, std::int64_t id) {
  store::CachedStatement q(db,
                           "SELECT j.day, j.kind, j.memo FROM op_fin_journal j WHERE j.id = ?1 AND "
                           "j.reversal_of IS NULL AND NOT EXISTS (SELECT 1 FROM op_fin_journal r WHERE "
                           "r.reversal_of = ?1)");
  q->bind(1, static_cast<std::int64_t>(id));
  if (!q->executeStep()) refuse(QStringLiteral("Voucher missing or reversed."));
  return {id, toolText(q->getColumn(0)), toolText(q->getColumn(1)), toolText(q->getColumn(2))};
}

// Accepts spaces around the number. Text that is no whole number, or one too large for 64 bits,
// throws std::invalid_argument instead of going through refuse.
std::int64_t FinanceAdvanced::integer(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok) throw std::invalid_argument("Invalid whole number: " + text.trimmed().toStdString());
  return value;
}

// Takes off the minus sign and lets FinanceEngine::money read the rest, so "-12.50" is the
// negative of whatever "12.50" gives.
std::int64_t FinanceAdvanced::signedAmount(const QString& text) {
  const QString t = text.trimmed();
  if (t.startsWith(QLatin1Char('-'))) return -FinanceEngine::money(t.mid(1));
  return FinanceEngine::money(t);
}

// ---------------------------------------------------------------- views

std::vector<ViewRow> FinanceAdvanced::reportNow(const QString& key, const QString& m) {
  // Checked before the month becomes part of the bounds below, which are compared as text.
  month(m);
  readyNow();
  const std::string first = (m + QStringLiteral("-01")).toStdString();
  const std::string last = monthEnd(m).toStdString();
  for (const ViewSql& v : views()) {
    if (key != QLatin1String(v.key)) continue;
    // The two aging keys carry no SQL of their own. Since no other entry has a null statement, one
    // comparison is enough to tell customers from suppliers.
    if (!v.sql) return agingNow(m, key == QLatin1String("Customer Aging"));
    return store::Database::read(
        [&](SQLite::Database& db) { return runView(db, v.sql, first, last, m.toStdString()); });
  }
  // Reached only when no key matched.
  refuse(QStringLiteral("Unknown report"));
}

// Both strings are taken by value and copied into the lambda, so the work does not depend on the
// caller's strings still being there.
QCoro::Task<std::vector<ViewRow>> FinanceAdvanced::report(QString key, QString m) {
  auto work = detail::onWorker([=] { return reportNow(key, m); });
  co_return co_await work;
}

std::vector<ViewRow> FinanceAdvanced::agingNow(const QString& m, bool customers) {
  const std::string last = monthEnd(m).toStdString();
  readyNow();
  return store::Database::read([&](SQLite::Database& db) {
    // Both texts are built once and kept, so later calls reuse the same string.
    static const std::string customerSql = agingSql(true);
    static const std::string supplierSql = agingSql(false);
    // The aging statements use ?2 and ?3 only; the first day is passed empty just to fill its
    // place.
    return runView(db, (customers ? customerSql : supplierSql).c_str(), std::string(), last, m.toStdString());
  });
}

// Gives quantity and cost per sku over all cost moves, with no month, so the three bounds are left
// empty.
std::vector<ViewRow> FinanceAdvanced::costStockNow() {
  readyNow();
  return store::Database::read([](SQLite::Database& db) {
    // Index 3 is the Weighted Cost entry and must follow it if the list in views() changes.
    return runView(db, views()[3].sql, std::string(), std::string(), std::string());
  });
}

// ---------------------------------------------------------------- bank

int FinanceAdvanced::importBankCsvNow(const QString& csv) {
  // Windows line ends are made plain and blank lines dropped, so an empty last line does not count
  // as a row.
  QStringList lines;
  for (const QString& line :
       QString(csv).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) lines << line;
  if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("account,reference,date,amount"))
    refuse(QStringLiteral("Required header: account,reference,date,amount"));
  // The header is one of the lines, so 5001 lines are 5000 rows and a header alone is refused.
  if (lines.size() < 2 || lines.size() > 5001) refuse(QStringLiteral("Import 1\u20135000 rows at a time."));
  readyNow();
  // One transaction covers the whole file: a bad row near the end also takes back the rows before
  // it.
  store::Transaction t;
  SQLite::Database& db = t.db();
  // Read once for all rows; each row is then compared with this value in afterLock.
  const std::optional<QString> locked = FinanceEngine::lockedThrough(db);
  int inserted = 0;
  // Prepared once and used for each row, so it must be reset before the next row can bind to it.
  store::CachedStatement find(db, "SELECT day, amount FROM op_fin_bank_items WHERE code = ? AND ref = ?");
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // A plain split without quoting. An amount written as 1,250.00 gives five fields, and the row
    // is refused rather than read wrongly.
    QStringList fields = line.split(QLatin1Char(','));
    for (QString& f : fields) f = f.trimmed();
    if (fields.size() != 4 || !isBankCode(fields[0]) || fields[1].isEmpty() ||
        fields[1].contains(QLatin1Char('"')))
      refuse(QStringLiteral("Invalid CSV row: ") + line +
             QStringLiteral(". Use unquoted fields without embedded commas."));
    const std::int64_t amount = signedAmount(fields[3]);
    if (amount == 0) refuse(QStringLiteral("Zero statement amount."));
    day(fields[2]);
    // The lock is tested before the look-up, so a row in a closed period is refused even if it was
    // imported earlier.
    afterLock(locked, fields[2]);
    find->bind(1, fields[0].toStdString());
    find->bind(2, fields[1].toStdString());
    // A reference already stored with the same day and amount is skipped, so importing a file
    // twice adds nothing the second time. A different day or amount is refused. Rows added earlier
    // in the same file are found too.
    if (find->executeStep()) {
      const bool same = toolText(find->getColumn(0)) == fields[2] && find->getColumn(1).getInt64() == amount;
      // The columns are compared before this reset, as they can't be read after it. Both ways out
      // below need the statement free again.
      find->reset();
      if (!same) refuse(QStringLiteral("Conflicting statement reference: ") + fields[1]);
      continue;
    }
    find->reset();
    insertBankItem(db, fields[0], fields[1], fields[2], amount);
    ++inserted;
  }
  t.commit();
  // Counts new rows only; skipped repeats are not in it.
  return inserted;
}

// Enters one item by hand. Unlike the import, a repeated reference is not skipped, even with the
// same day and amount: the unique key makes the insert fail.
void FinanceAdvanced::bankItemNow(const QString& code, const QString& ref, const QString& d,
                                  std::int64_t amount) {
  if (!isBankCode(code) || ref.trimmed().isEmpty() || amount == 0)
    refuse(QStringLiteral(
        "Use bank 1010 or card clearing 1020, unique statement reference and nonzero amount."));
  readyNow();
  store::Transaction t;
  unlocked(t.db(), d);
  insertBankItem(t.db(), code, ref.trimmed(), d, amount);
  t.commit();
}

// Links a statement item to the voucher it stands for. The lock is judged by the item's day, so a
// voucher from a closed month can still be matched to an item that reached the bank in an open
// one.
void FinanceAdvanced::matchNow(std::int64_t itemId, std::int64_t voucher) {
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const BankItem item = readItem(db, itemId);
  unlocked(db, item.day);
  // A matched item has to go through unmatchNow first, so a match is never replaced unnoticed.
  if (item.journal) refuse(QStringLiteral("Statement item already matched."));
  const ActiveVoucher v = activeJournal(db, voucher);
  // Money is booked first and reaches the statement the same day or later, so a voucher dated
  // after the item can't be its source.
  if (v.day > item.day) refuse(QStringLiteral("Voucher is later than statement item."));
  {
    store::CachedStatement q(db, "SELECT debit - credit FROM op_fin_lines WHERE journal_id = ? AND code = ?");
    q->bind(1, static_cast<std::int64_t>(voucher));
    q->bind(2, item.code.toStdString());
    // The sign counts. A receipt of 5000 is a debit and matches +5000; a payment of 5000 is a
    // credit and matches −5000.
    if (!q->executeStep() || q->getColumn(0).getInt64() != item.amount)
      refuse(QStringLiteral("Account and signed amount must match exactly."));
  }
  // The table allows a voucher once per account, so matching it to a second item of the same
  // account fails here. A transfer between 1010 and 1020 can still be matched once on each side.
  store::CachedStatement q(db, "UPDATE op_fin_bank_items SET journal = ? WHERE id = ?");
  q->bind(1, static_cast<std::int64_t>(voucher));
  q->bind(2, static_cast<std::int64_t>(itemId));
  q->exec();
  t.commit();
}

// Does not ask whether the voucher still counts, so an item whose voucher was reversed can be
// freed and matched again. An item without a match stays as it is.
void FinanceAdvanced::unmatchNow(std::int64_t itemId) {
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const BankItem item = readItem(db, itemId);
  unlocked(db, item.day);
  store::CachedStatement q(db, "UPDATE op_fin_bank_items SET journal = NULL WHERE id = ?");
  q->bind(1, static_cast<std::int64_t>(itemId));
  q->exec();
  t.commit();
}

// Stores a snapshot of how the statement and the ledger compare at the month end. Differences are
// recorded, not refused, and each call adds a row, so earlier checks stay; the view lists the
// newest first.
void FinanceAdvanced::statementCheckNow(const QString& m, const QString& code, std::int64_t opening,
                                        std::int64_t closing, const QString& actor) {
  month(m);
  if (!isBankCode(code) || actor.trimmed().isEmpty())
    refuse(QStringLiteral("Bank/card account and accountant required."));
  readyNow();
  const QString first = m + QStringLiteral("-01");
  const std::string last = monthEnd(m).toStdString();
  store::Transaction t;
  SQLite::Database& db = t.db();
  // Testing the first day lets the running month be checked before it is over.
  unlocked(db, first);
  const std::string c = code.toStdString();
  // Four figures in one row: the statement items of the month, the ledger balance up to the month
  // end, the part of that balance with no statement item by then, and the number of items by then
  // that have no voucher or one reversed by that date. Only the first starts at the first of the
  // month; the others reach back over all earlier months.
  store::CachedStatement q(
      db,
      "SELECT (SELECT COALESCE(SUM(amount), 0) FROM op_fin_bank_items WHERE code = ?1 AND day >= ?2 AND "
      "day <= ?3), "
      "(SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM op_fin_lines l JOIN op_fin_journal j ON "
      "j.id = l.journal_id WHERE l.code = ?1 AND j.day <= ?3), "
      "(SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM op_fin_lines l JOIN op_fin_journal j ON "
      "j.id = l.journal_id WHERE l.code = ?1 AND j.day <= ?3 AND NOT EXISTS (SELECT 1 FROM op_fin_bank_items "
      "b "
      "WHERE b.journal = j.id AND b.code = ?1 AND b.day <= ?3)), "
      "(SELECT count(*) FROM op_fin_bank_items b WHERE b.code = ?1 AND b.day <= ?3 AND (b.journal IS NULL OR "
      "EXISTS (SELECT 1 FROM op_fin_journal r WHERE r.reversal_of = b.journal AND r.day <= ?3)))");
  q->bind(1, c);
  q->bind(2, first.toStdString());
  q->bind(3, last);
  q->executeStep();
  const std::int64_t movement = q->getColumn(0).getInt64();
  const std::int64_t ledger = q->getColumn(1).getInt64();
  const std::int64_t outstanding = q->getColumn(2).getInt64();
  const std::int64_t unmatched = q->getColumn(3).getInt64();
  store::CachedStatement insert(
      db,
      "INSERT INTO op_fin_statement_checks (month, code, opening, closing, statement_difference, ledger, "
      "outstanding, adjusted_difference, unmatched, actor, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?)");
  insert->bind(1, m.toStdString());
  insert->bind(2, c);
  insert->bind(3, static_cast<std::int64_t>(opening));
  insert->bind(4, static_cast<std::int64_t>(closing));
  // Tests the statement against its own items: opening 100000, items of 25000 and closing 125000
  // give 0. Anything else means that items are missing, doubled or wrong.
  insert->bind(5, static_cast<std::int64_t>(closing - opening - movement));
  insert->bind(6, static_cast<std::int64_t>(ledger));
  insert->bind(7, static_cast<std::int64_t>(outstanding));
  // Tests the statement against the ledger after allowing for entries the bank has not shown. With
  // closing 125000, ledger 118000 and a payment of −7000 still outstanding, this is 125000 − 7000
  // − 118000 = 0.
  insert->bind(8, static_cast<std::int64_t>(closing + outstanding - ledger));
  insert->bind(9, static_cast<std::int64_t>(unmatched));
  insert->bind(10, actor.toStdString());
  insert->bind(11, FinanceEngine::moment().toStdString());
  insert->exec();
  t.commit();
}

// ---------------------------------------------------------------- assets

std::int64_t FinanceAdvanced::assetNow(const QString& name, const QString& category, std::int64_t voucher,
                                       std::int64_t residual, std::int64_t months) {
  if (name.trimmed().isEmpty() || category.trimmed().isEmpty() || months < 1 || months > 600 || residual < 0)
    refuse(QStringLiteral("Enter name, category, residual and useful life (1\u2013600 months)."));
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const ActiveVoucher v = activeJournal(db, voucher);
  std::int64_t cost = 0;
  {
    store::CachedStatement q(
        db, "SELECT debit - credit FROM op_fin_lines WHERE journal_id = ? AND code = '1500'");
    q->bind(1, static_cast<std::int64_t>(voucher));
    if (!q->executeStep()) refuse(QStringLiteral("Voucher needs a debit to Fixed assets (1500)."));
    cost = q->getColumn(0).getInt64();
  }
  // Keeps the amount to depreciate above zero, which depreciateNow divides over the months.
  if (cost <= 0 || residual >= cost) refuse(QStringLiteral("Residual must be below acquisition cost."));
  // The acquisition voucher is unique in the table, so a second asset on the same voucher fails
  // here.
  store::CachedStatement q(
      db,
      "INSERT INTO op_fin_assets (name, category, acquisition, day, cost, residual, months) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  q->bind(1, name.trimmed().toStdString());
  q->bind(2, category.trimmed().toStdString());
  q->bind(3, static_cast<std::int64_t>(voucher));
  q->bind(4, v.day.toStdString());
  q->bind(5, static_cast<std::int64_t>(cost));
  q->bind(6, static_cast<std::int64_t>(residual));
  q->bind(7, static_cast<std::int64_t>(months));
  q->exec();
  // Read before the commit, while the insert above is still the last one on this connection.
  const std::int64_t id = db.getLastInsertRowid();
  t.commit();
  return id;
}

// Posts one month of straight-line depreciation and returns the voucher. Months must be posted in
// order and without gaps, since the amount is worked out from the month's place in the asset's
// life.
std::int64_t FinanceAdvanced::depreciateNow(std::int64_t assetId, const QString& m, const QString& actor) {
  const QString end = monthEnd(m);
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  // Because the voucher is dated at the month end, a month can't be posted before its last day.
  unlocked(db, end);
  if (countOf(db, "SELECT count(*) FROM op_fin_asset_disposals WHERE asset = ?", assetId) > 0)
    refuse(QStringLiteral("Asset disposed."));
  const AssetRow a = readAsset(db, assetId);
  // Called only for its refusal: an asset whose purchase was reversed has nothing left to
  // depreciate.
  activeJournal(db, a.acquisition);
  const std::int64_t n = lifeMonth(m, a.day);
  // An asset bought on 2024-01-15 with 12 months runs from 2024-02 (1) to 2025-01 (12); the month
  // of purchase itself is 0 and refused.
  if (n < 1 || n > a.months)
    refuse(QStringLiteral("Month must be within useful life, starting the month after acquisition."));
  // For month 3 exactly two rows must exist. Fewer means a gap; more means that this month or a
  // later one is already posted.
  if (countOf(db, "SELECT count(*) FROM op_fin_depreciation WHERE asset = ?", assetId) != n - 1)
    refuse(QStringLiteral("Post all earlier months first; duplicate months cannot be posted."));
  {
    // The numbers are collected first and checked afterwards. One reversed voucher stops the
    // posting, because the running total would no longer be what the formula below assumes.
    std::vector<std::int64_t> vouchers;
    store::CachedStatement q(db, "SELECT journal FROM op_fin_depreciation WHERE asset = ?");
    q->bind(1, static_cast<std::int64_t>(assetId));
    while (q->executeStep()) vouchers.push_back(q->getColumn(0).getInt64());
    for (std::int64_t v : vouchers) activeJournal(db, v);
  }
  // D is below 10^12 and n at most 600, so n × D stays far inside 64 bits.
  const std::int64_t depreciable = a.cost - a.residual;
  // The difference of two rounded running totals, so rounding never adds up. For 1000 over 3
  // months it gives 333, then 666 − 333 = 333, then 1000 − 666 = 334, and the asset ends exactly
  // at its residual.
  const std::int64_t amount = n * depreciable / a.months - (n - 1) * depreciable / a.months;
  // Possible when the amount is smaller than the number of months: 2 over 3 months gives 2 / 3 = 0
  // in the first.
  if (amount == 0) refuse(QStringLiteral("Monthly depreciation rounds to zero; review useful life."));
  // Positive amounts are debits and negative ones credits, so expense and accumulated depreciation
  // cancel out.
  const std::int64_t voucher =
      detail::insertVoucher(db,
                            {.day = end.toStdString(),
                             .kind = "Depreciation",
                             .memo = (QStringLiteral("Asset %1 / ").arg(assetId) + m).toStdString(),
                             .actor = actor.toStdString(),
                             .created = FinanceEngine::moment().toStdString(),
                             .reversalOf = std::nullopt},
                            {{"5500", amount}, {"1590", -amount}});
  // Written in the same transaction as the voucher, because the count of these rows decides which
  // month may come next.
  store::CachedStatement q(
      db, "INSERT INTO op_fin_depreciation (asset, month, amount, journal) VALUES (?, ?, ?, ?)");
  q->bind(1, static_cast<std::int64_t>(assetId));
  q->bind(2, m.toStdString());
  q->bind(3, static_cast<std::int64_t>(amount));
  q->bind(4, static_cast<std::int64_t>(voucher));
  q->exec();
  t.commit();
  return voucher;
}

// Takes an asset off the books: clears its cost and accumulated depreciation, books the proceeds
// and puts the difference to gain or loss. Returns the voucher.
std::int64_t FinanceAdvanced::disposeAssetNow(std::int64_t assetId, const QString& d, const QString& account,
                                              std::int64_t proceeds, const QString& actor) {
  if (proceeds < 0 || actor.trimmed().isEmpty() ||
      (account != QLatin1String("1000") && account != QLatin1String("1010")))
    refuse(QStringLiteral("Enter valid proceeds, cash/bank account and accountant."));
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  unlocked(db, d);
  if (countOf(db, "SELECT count(*) FROM op_fin_asset_disposals WHERE asset = ?", assetId) > 0)
    refuse(QStringLiteral("Asset already disposed."));
  const AssetRow a = readAsset(db, assetId);
  activeJournal(db, a.acquisition);
  // Disposal on the day of purchase is allowed; comparing the text compares the dates.
  if (d < a.day) refuse(QStringLiteral("Disposal precedes acquisition."));
  std::int64_t accumulated = 0;
  std::int64_t rows = 0;
  {
    std::vector<std::pair<std::int64_t, std::int64_t>> posted;  // voucher, amount
    store::CachedStatement q(db, "SELECT journal, amount FROM op_fin_depreciation WHERE asset = ?");
    q->bind(1, static_cast<std::int64_t>(assetId));
    while (q->executeStep()) posted.emplace_back(q->getColumn(0).getInt64(), q->getColumn(1).getInt64());
    for (const auto& [voucher, amount] : posted) {
      // Each depreciation voucher must still stand and be dated no later than the disposal, or the
      // accumulated sum would not be the one on that day.
      if (activeJournal(db, voucher).day > d)
        refuse(QStringLiteral("Depreciation exists after disposal date."));
      accumulated += amount;
      ++rows;
    }
  }
  // Counts the full months before the month of disposal. Bought on 2024-01-10 and sold on
  // 2024-04-20, it is 3 − 1 = 2, February and March. The clamp turns the −1 of a sale in the month
  // of purchase into 0 and stops at the end of the useful life.
  const std::int64_t completed = std::clamp<std::int64_t>(lifeMonth(d.left(7), a.day) - 1, 0, a.months);
  if (rows < completed) refuse(QStringLiteral("Post earlier completed depreciation months before disposal."));
  // What the asset is still worth on the books; the proceeds are measured against it.
  const std::int64_t book = a.cost - accumulated;
  if (book < 0) refuse(QStringLiteral("Invalid book value."));
  Entry entry;
  // Leaves out zero lines, such as 1590 for an asset that was never depreciated.
  const auto add = [&](const char* code, std::int64_t amount) {
    if (amount != 0) entry.emplace_back(code, amount);
  };
  // The lines always sum to zero. With cost 12000, accumulated 5000 and proceeds 8000, the book
  // value is 7000 and they are −12000, +5000, +8000 and −1000 on 4200. With proceeds of 6000 the
  // last is +1000 on 5600.
  add("1500", -a.cost);
  add("1590", accumulated);
  entry.emplace_back(account.toStdString(), proceeds);
  // An asset given up for nothing has no cash line.
  if (entry.back().second == 0) entry.pop_back();
  // At most one of these two applies; proceeds equal to the book value need neither.
  if (proceeds > book) add("4200", book - proceeds);
  if (proceeds < book) add("5600", book - proceeds);
  const std::int64_t voucher = detail::insertVoucher(
      db,
      {.day = d.toStdString(),
       .kind = "Auto asset disposal",
       .memo = QStringLiteral("Asset disposal %1 (non-VAT only)").arg(assetId).toStdString(),
       .actor = actor.toStdString(),
       .created = FinanceEngine::moment().toStdString(),
       .reversalOf = std::nullopt},
      entry);
  // The asset is the key of this table, so it can have one disposal only. The row also stops
  // further depreciation, as depreciateNow looks for it.
  store::CachedStatement q(db,
                           "INSERT INTO op_fin_asset_disposals (asset, journal, day, proceeds, book) "
                           "VALUES (?, ?, ?, ?, ?)");
  q->bind(1, static_cast<std::int64_t>(assetId));
  q->bind(2, static_cast<std::int64_t>(voucher));
  q->bind(3, d.toStdString());
  q->bind(4, static_cast<std::int64_t>(proceeds));
  q->bind(5, static_cast<std::int64_t>(book));
  q->exec();
  t.commit();
  return voucher;
}

}  // namespace finance
