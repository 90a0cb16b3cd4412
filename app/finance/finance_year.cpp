/*
 * Works out a fiscal period's figures from the ledger and closes the period. One snapshot routine
 * serves both preview and close: the preview runs it on a read connection, and the close runs it
 * again inside its own transaction and goes on only if the JSON text of both is identical. The
 * close then posts a voucher that empties the Income and Expense accounts into account 3100,
 * stores the snapshot and moves the ledger lock to the period's end, all in one commit. The
 * coroutine forms run the same code on a worker thread. Amounts are whole hundredths, and days are
 * year-first text.
 */
#include <app/finance/finance_year.h>

#include <app/finance/finance_engine.h>
#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace finance {

namespace {

// The end day is the key, so a second close with the same end day fails on insert. Being
// year-first text, the newest end day also sorts last.
constexpr const char* kYearCloseTable =
    "CREATE TABLE IF NOT EXISTS op_fin_year_close (end_day TEXT PRIMARY KEY, start_day TEXT NOT NULL, "
    "actor TEXT NOT NULL, created TEXT NOT NULL, snapshot TEXT NOT NULL)";

QString yearText(const SQLite::Column& c) { return QString::fromStdString(c.getString()); }

// Holds the reads of one snapshot in one read transaction on a connection
// of the read pool; on the writer the caller's transaction does.
class ReadTogether {
 public:
  explicit ReadTogether(SQLite::Database& db) : db_(db) {
    // A nonzero autocommit state means that no transaction is open on this connection. Only then
    // is one begun, because SQLite refuses a BEGIN inside another transaction.
    if (sqlite3_get_autocommit(db_.getHandle()) != 0) {
      db_.exec("BEGIN");
      open_ = true;
    }
  }
  ~ReadTogether() {
    // Nothing was written, so a rollback is enough to end the read. tryExec returns an error code
    // instead of throwing, which a destructor must not do.
    if (open_) db_.tryExec("ROLLBACK");
  }
  ReadTogether(const ReadTogether&) = delete;
  ReadTogether& operator=(const ReadTogether&) = delete;

 private:
  SQLite::Database& db_;
  bool open_ = false;
};

}  // namespace

// closeNow compares this text byte for byte with the previewed one, so the key order must stay
// fixed; ordered_json keeps the order of insertion. The closing voucher's key appears only once
// there is one, which keeps it out of the text compared.
std::string YearSnapshot::json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["start"] = start.toStdString();
  out["end"] = end.toStdString();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const YearAccountRow& r : rows) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["code"] = r.code.toStdString();
    row["name"] = r.name.toStdString();
    row["kind"] = r.kind.toStdString();
    row["opening"] = r.opening;
    row["debit"] = r.debit;
    row["credit"] = r.credit;
    list.push_back(std::move(row));
  }
  out["rows"] = std::move(list);
  out["openingDifference"] = openingDifference;
  out["debit"] = debit;
  out["credit"] = credit;
  out["profit"] = profit;
  out["valid"] = valid;
  out["lockedThrough"] = lockedThrough.toStdString();
  if (closingJournal) out["closingJournal"] = *closingJournal;
  return out.dump();
}

// A missing key or a wrong type throws, except for closingJournal, which is absent from previews
// and from closes that needed no voucher.
YearSnapshot YearSnapshot::fromJson(const std::string& text) {
  const nlohmann::json in = nlohmann::json::parse(text);
  const auto str = [](const nlohmann::json& v, const char* key) {
    return QString::fromStdString(v.at(key).get<std::string>());
  };
  YearSnapshot s;
  s.start = str(in, "start");
  s.end = str(in, "end");
  for (const nlohmann::json& r : in.at("rows"))
    s.rows.push_back({str(r, "code"), str(r, "name"), str(r, "kind"), r.at("opening").get<std::int64_t>(),
                      r.at("debit").get<std::int64_t>(), r.at("credit").get<std::int64_t>()});
  s.openingDifference = in.at("openingDifference").get<std::int64_t>();
  s.debit = in.at("debit").get<std::int64_t>();
  s.credit = in.at("credit").get<std::int64_t>();
  s.profit = in.at("profit").get<std::int64_t>();
  s.valid = in.at("valid").get<bool>();
  s.lockedThrough = str(in, "lockedThrough");
  if (in.contains("closingJournal")) s.closingJournal = in.at("closingJournal").get<std::int64_t>();
  return s;
}

// Looks for the table through a read first, so that once it exists no write transaction is opened.
// Two callers that both find it missing do no harm, since the statement creates it only if it is
// absent.
void FinanceYearClose::readyNow() {
  FinanceEngine::readyNow();
  const bool present = store::Database::read(
      [](SQLite::Database& db) { return detail::tableExists(db, "op_fin_year_close"); });
  if (present) return;
  store::Transaction t;
  t.db().exec(kYearCloseTable);
  t.commit();
}

QCoro::Task<> FinanceYearClose::ready() {
  auto work = detail::onWorker([] { readyNow(); });
  co_await work;
}

// Days in canonical form compare as text in calendar order. A period of a single day passes, but
// one that ends today does not, as today can still receive vouchers.
void FinanceYearClose::validate(const QString& start, const QString& end) {
  if (!FinanceEngine::isCanonicalDay(start) || !FinanceEngine::isCanonicalDay(end) || start > end ||
      end >= FinanceEngine::today())
    refuse(QStringLiteral("Enter a valid completed fiscal period. End must be before today."));
}

// Runs several queries that must see the same state of the ledger, so the caller has to hold a
// transaction around it.
YearSnapshot FinanceYearClose::snapshot(SQLite::Database& db, const QString& start, const QString& end) {
  validate(start, end);
  const std::string from = start.toStdString();
  const std::string to = end.toStdString();
  YearSnapshot s;
  s.start = start;
  s.end = end;
  {
    // The period's lines summed per account first (by day, then each
    // voucher's lines by its key), then the chart around them, so an unused
    // account still shows 0s; lines dated after the end are never read.
    store::CachedStatement q(
        db,
        "SELECT a.code, a.name, a.kind, COALESCE(t.opening, 0), COALESCE(t.debit, 0), COALESCE(t.credit, 0) "
        "FROM op_fin_accounts a LEFT JOIN (SELECT l.code AS code, "
        "SUM(CASE WHEN j.day < ?1 THEN l.debit - l.credit END) AS opening, "
        "SUM(CASE WHEN j.day >= ?1 THEN l.debit END) AS debit, "
        "SUM(CASE WHEN j.day >= ?1 THEN l.credit END) AS credit "
        "FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id WHERE j.day <= ?2 GROUP BY l.code) "
        "t "
        "ON t.code = a.code ORDER BY a.code");
    // Lines before the start go into the opening as debit less credit, and later ones into the
    // period's debit and credit. A CASE without a match gives NULL, which the outer COALESCE turns
    // into 0.
    q->bind(1, from);
    q->bind(2, to);
    while (q->executeStep()) {
      YearAccountRow r{yearText(q->getColumn(0)),  yearText(q->getColumn(1)),  yearText(q->getColumn(2)),
                       q->getColumn(3).getInt64(), q->getColumn(4).getInt64(), q->getColumn(5).getInt64()};
      // Openings are signed, so over a balanced ledger they add up to 0: a debit opening of 500 in
      // one account is met by -500 in others.
      s.openingDifference += r.opening;
      s.debit += r.debit;
      s.credit += r.credit;
      // Income usually stands in credit and expense in debit, so one formula serves both: income
      // credited 1000 and expense debited 600 give 1000 - 600 = 400 profit.
      if (r.kind == QLatin1String("Income") || r.kind == QLatin1String("Expense"))
        s.profit += r.credit - r.debit;
      s.rows.push_back(std::move(r));
    }
  }
  // Totals alone can hide errors that cancel out, such as one voucher 5 over and another 5 under,
  // so each voucher through the end day is tested by itself. The LEFT JOIN keeps a voucher without
  // lines, which counts 0 and fails the minimum of two.
  bool unbalanced = false;
  {
    store::CachedStatement q(db,
                             "SELECT 1 FROM op_fin_journal j LEFT JOIN op_fin_lines l ON l.journal_id = j.id "
                             "WHERE j.day <= ?1 GROUP BY j.id "
                             "HAVING count(l.code) < 2 OR COALESCE(SUM(l.debit - l.credit), 0) <> 0 LIMIT 1");
    q->bind(1, to);
    unbalanced = q->executeStep();
  }
  // The sums above drop a line whose account or voucher is gone, so such lines need their own
  // search. It covers the whole table, because a line without a voucher has no day to select by.
  bool orphans = false;
  {
    store::CachedStatement q(db,
                             "SELECT 1 FROM op_fin_lines l WHERE NOT EXISTS "
                             "(SELECT 1 FROM op_fin_accounts a WHERE a.code = l.code) OR NOT EXISTS "
                             "(SELECT 1 FROM op_fin_journal j WHERE j.id = l.journal_id) LIMIT 1");
    orphans = q->executeStep();
  }
  // The lock day is part of the snapshot and of its JSON, so a lock moved after the preview also
  // counts as a change. No lock gives an empty text.
  s.lockedThrough = FinanceEngine::lockedThrough(db).value_or(QString());
  s.valid = s.openingDifference == 0 && s.debit == s.credit && !unbalanced && !orphans;
  return s;
}

// The dates are tested before readyNow, so a refused period creates no table.
YearSnapshot FinanceYearClose::previewNow(const QString& start, const QString& end) {
  validate(start, end);
  readyNow();
  return store::Database::read([&](SQLite::Database& db) {
    ReadTogether together(db);
    return snapshot(db, start, end);
  });
}

// The arguments are taken by value so that the coroutine owns them after it suspends; the lambda
// copies them again for the worker.
QCoro::Task<YearSnapshot> FinanceYearClose::preview(QString start, QString end) {
  auto work = detail::onWorker([=] { return previewNow(start, end); });
  co_return co_await work;
}

// Every check comes before the first write, except the one on account 3100, which comes just
// before the voucher. readyNow must run before the transaction opens, since it may need one of its
// own.
void FinanceYearClose::closeNow(const QString& start, const QString& end, const QString& actor,
                                const std::string& previewedJson) {
  validate(start, end);
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  YearSnapshot s = snapshot(db, start, end);
  if (!s.valid) refuse(QStringLiteral("Ledger is not balanced."));
  if (s.json() != previewedJson)
    refuse(QStringLiteral("Ledger changed after preview. Refresh before closing."));
  if (actor.trimmed().isEmpty()) refuse(QStringLiteral("Accountant identity required."));
  // Only the end is held against the lock, so a year whose earlier months are already locked can
  // still be closed. With a lock through 2024-12-31, that same end day is refused and 2025-01-01
  // passes.
  if (!s.lockedThrough.isEmpty() && end <= s.lockedThrough) refuse(QStringLiteral("Period already locked."));
  {
    store::CachedStatement q(db, "SELECT end_day FROM op_fin_year_close ORDER BY end_day DESC LIMIT 1");
    // Closed periods must follow each other without gap or overlap: after a close ending
    // 2024-12-31 the next start has to be 2025-01-01. The first close may start on any day.
    if (q->executeStep()) {
      const QDate last = QDate::fromString(yearText(q->getColumn(0)), QStringLiteral("yyyy-MM-dd"));
      const QString expected = FinanceEngine::day(last.addDays(1));
      if (start != expected) refuse(QStringLiteral("Next fiscal period must start ") + expected + '.');
    }
  }
  Entry closing;
  std::int64_t sum = 0;
  for (const YearAccountRow& r : s.rows) {
    if (r.kind != QLatin1String("Income") && r.kind != QLatin1String("Expense")) continue;
    // Each close brings these accounts to 0 on its last day, so a balance brought forward belongs
    // to an earlier period. The entry below covers only this period's movement and would leave
    // that balance standing.
    if (r.opening != 0)
      refuse(QStringLiteral(
          "Earlier nominal balances remain open. Review earlier fiscal periods before closing."));
  }
  for (const YearAccountRow& r : s.rows) {
    if (r.kind != QLatin1String("Income") && r.kind != QLatin1String("Expense")) continue;
    if (r.debit == r.credit) continue;
    // Reverses the account's movement, debits being positive. Income credited 100000 gives +100000
    // and expense debited 60000 gives -60000, so the sum is 40000.
    closing.emplace_back(r.code.toStdString(), r.credit - r.debit);
    sum += r.credit - r.debit;
  }
  // Takes the other side so that the entry adds up to 0: -40000, a credit, for the profit above,
  // or a debit for a loss. When income equals expense the accounts are still emptied, without a
  // line on 3100.
  if (sum != 0) closing.emplace_back("3100", -sum);
  const QString now = FinanceEngine::moment();
  // A period without income or expense movement gets no voucher, but its close is still recorded
  // and locked.
  if (!closing.empty()) {
    {
      // Number, kind and name must all match, so the result is never posted to an account 3100
      // that serves another purpose.
      store::CachedStatement q(db,
                               "SELECT 1 FROM op_fin_accounts WHERE code = '3100' AND kind = 'Equity' "
                               "AND name = 'Retained earnings'");
      if (!q->executeStep()) refuse(QStringLiteral("Review retained earnings account 3100."));
    }
    // Dated on the period's last day, the voucher falls into the next period's openings, which is
    // what brings Income and Expense there to 0.
    s.closingJournal = detail::insertVoucher(
        db,
        {.day = end.toStdString(),
         .kind = "Auto fiscal close",
         .memo = (QStringLiteral("Fiscal close ") + start + QStringLiteral(" to ") + end).toStdString(),
         .actor = actor.toStdString(),
         .created = now.toStdString(),
         .reversalOf = std::nullopt},
        closing);
  }
  {
    store::CachedStatement q(db,
                             "INSERT INTO op_fin_year_close (end_day, start_day, actor, created, snapshot) "
                             "VALUES (?, ?, ?, ?, ?)");
    q->bind(1, end.toStdString());
    q->bind(2, start.toStdString());
    q->bind(3, actor.toStdString());
    q->bind(4, now.toStdString());
    // The stored JSON now names the closing voucher, but its figures are those from before that
    // voucher was posted.
    q->bind(5, s.json());
    q->exec();
  }
  {
    // The lock is a single row with id 1, replaced each time. It can only move forward here, as an
    // end day at or before the current lock was refused above.
    store::CachedStatement q(db, "INSERT OR REPLACE INTO op_fin_locks (id, through_day) VALUES (1, ?)");
    q->bind(1, end.toStdString());
    q->exec();
  }
  t.commit();
}

QCoro::Task<> FinanceYearClose::close(QString start, QString end, QString actor, std::string previewedJson) {
  auto work = detail::onWorker([=] { closeNow(start, end, actor, previewedJson); });
  co_await work;
}

std::vector<YearCloseRecord> FinanceYearClose::historyNow() {
  readyNow();
  return store::Database::read([](SQLite::Database& db) {
    std::vector<YearCloseRecord> out;
    store::CachedStatement q(
        db,
        "SELECT end_day, start_day, actor, created, snapshot FROM op_fin_year_close ORDER BY end_day DESC");
    while (q->executeStep())
      out.push_back({yearText(q->getColumn(0)), yearText(q->getColumn(1)), yearText(q->getColumn(2)),
                     yearText(q->getColumn(3)), yearText(q->getColumn(4))});
    return out;
  });
}

QCoro::Task<std::vector<YearCloseRecord>> FinanceYearClose::history() {
  auto work = detail::onWorker([] { return historyNow(); });
  co_return co_await work;
}

// Tab-separated text, one line per account after two heading lines. The closing balance is worked
// out here: opening 500, debit 200 and credit 50 give 650, and a negative result is a credit
// balance.
QString FinanceYearClose::copyText(const YearSnapshot& s) {
  const QChar tab = QLatin1Char('\t');
  QStringList lines;
  lines << QStringLiteral("Fiscal period") + tab + s.start + tab + s.end;
  lines << QStringList{QStringLiteral("Code"),  QStringLiteral("Account"), QStringLiteral("Opening (Dr-Cr)"),
                       QStringLiteral("Debit"), QStringLiteral("Credit"),  QStringLiteral("Closing (Dr-Cr)")}
               .join(tab);
  for (const YearAccountRow& r : s.rows)
    lines << QStringList{r.code,
                         r.name,
                         FinanceEngine::display(r.opening),
                         FinanceEngine::display(r.debit),
                         FinanceEngine::display(r.credit),
                         FinanceEngine::display(r.opening + r.debit - r.credit)}
                 .join(tab);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace finance
