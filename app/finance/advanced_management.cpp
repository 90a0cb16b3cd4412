// Management information over posted vouchers: cost centres and their tags,
// budgets, the month-end aging reviews of credit invoices and the cash-flow
// class of a voucher. None of them changes the ledger itself.

#include <app/finance/finance_advanced.h>

#include <app/finance/finance_engine.h>
#include <app/store/database.h>

#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>
#include <string>

namespace finance {

namespace {

// Matches the code exactly, case included. Callers run it inside the transaction that does their
// write.
bool centerExists(SQLite::Database& db, const QString& code) {
  store::CachedStatement q(db, "SELECT 1 FROM op_fin_centers WHERE code = ?");
  q->bind(1, code.toStdString());
  return q->executeStep();
}

}  // namespace

// Adds a centre and never renames one: the plain INSERT fails on a code already in use. The
// pattern needs at least one character, which leaves the empty code free for budgets that name no
// centre.
void FinanceAdvanced::centerNow(const QString& code, const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,20}$"));
  if (!shape.match(code).hasMatch() || name.trimmed().isEmpty())
    refuse(QStringLiteral("Enter unique center code and name."));
  readyNow();
  store::Database::write([&](SQLite::Database& db) {
    store::CachedStatement q(db, "INSERT INTO op_fin_centers (code, name) VALUES (?, ?)");
    q->bind(1, code.toStdString());
    q->bind(2, name.trimmed().toStdString());
    q->exec();
  });
}

// Puts a voucher under one centre; a second call replaces the first. activeJournal refuses
// reversals here, but the Center Results and Budgets views give a reversal the tag of the voucher
// it reverses.
void FinanceAdvanced::tagNow(std::int64_t voucher, const QString& center) {
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const ActiveVoucher v = activeJournal(db, voucher);
  unlocked(db, v.day);
  if (!centerExists(db, center)) refuse(QStringLiteral("Unknown cost center."));
  store::CachedStatement q(db, "INSERT OR REPLACE INTO op_fin_center_tags (journal, center) VALUES (?, ?)");
  q->bind(1, static_cast<std::int64_t>(voucher));
  q->bind(2, center.toStdString());
  q->exec();
  t.commit();
}

// Tags in one statement the month's vouchers of exactly this kind, passing over reversals and
// vouchers that were reversed.
void FinanceAdvanced::applyCenterRuleNow(const QString& m, const QString& kind, const QString& center) {
  month(m);
  if (kind.trimmed().isEmpty()) refuse(QStringLiteral("Exact journal type required."));
  readyNow();
  const QString first = m + QStringLiteral("-01");
  const QString last = monthEnd(m);
  store::Transaction t;
  SQLite::Database& db = t.db();
  // The first day stands for the whole month: with a lock at 2024-03-31, April passes on
  // 2024-04-01, and so would its later days. A month that has not begun is refused as a future
  // date.
  unlocked(db, first);
  if (!centerExists(db, center)) refuse(QStringLiteral("Unknown center"));
  // The last NOT EXISTS keeps tags set earlier, and prevents a clash on the journal key that would
  // fail the whole insert.
  store::CachedStatement q(
      db,
      "INSERT INTO op_fin_center_tags (journal, center) SELECT j.id, ?1 FROM op_fin_journal j "
      "WHERE j.day >= ?2 AND j.day <= ?3 AND j.kind = ?4 AND j.reversal_of IS NULL AND "
      "NOT EXISTS (SELECT 1 FROM op_fin_journal r WHERE r.reversal_of = j.id) AND "
      "NOT EXISTS (SELECT 1 FROM op_fin_center_tags t WHERE t.journal = j.id)");
  q->bind(1, center.toStdString());
  q->bind(2, first.toStdString());
  q->bind(3, last.toStdString());
  q->bind(4, kind.toStdString());
  q->exec();
  t.commit();
}

// An empty center means the account as a whole. Saving the same month, code and center again
// replaces the amount.
void FinanceAdvanced::budgetNow(const QString& m, const QString& code, const QString& center,
                                std::int64_t amount) {
  month(m);
  if (amount < 0) refuse(QStringLiteral("Budget cannot be negative."));
  readyNow();
  const QString first = m + QStringLiteral("-01");
  store::Transaction t;
  SQLite::Database& db = t.db();
  // The lock is read directly because unlocked also refuses future days, and a budget may be made
  // for a month still to come.
  const std::optional<QString> locked = FinanceEngine::lockedThrough(db);
  if (locked && first <= *locked) refuse(QStringLiteral("Budget month overlaps locked period."));
  {
    store::CachedStatement q(
        db, "SELECT 1 FROM op_fin_accounts WHERE code = ? AND kind IN ('Income', 'Expense')");
    q->bind(1, code.toStdString());
    if (!q->executeStep()) refuse(QStringLiteral("Select income or expense account code."));
  }
  if (!center.isEmpty() && !centerExists(db, center)) refuse(QStringLiteral("Unknown cost center."));
  store::CachedStatement q(
      db, "INSERT OR REPLACE INTO op_fin_budgets (month, code, center, amount) VALUES (?, ?, ?, ?)");
  q->bind(1, m.toStdString());
  q->bind(2, code.toStdString());
  q->bind(3, center.toStdString());
  q->bind(4, static_cast<std::int64_t>(amount));
  q->exec();
  t.commit();
}

// Records what was still unpaid on an invoice at a month end. The key is month and source, so each
// month keeps its own review and a repeated one replaces it.
void FinanceAdvanced::agingReviewNow(const QString& m, const QString& source, const QString& due,
                                     std::int64_t outstanding, const QString& actor) {
  const QString last = monthEnd(m);
  // Only the form of the due date is checked, since it may lie after today.
  if (!FinanceEngine::isCanonicalDay(due) || actor.trimmed().isEmpty() || outstanding < 0)
    refuse(QStringLiteral("Invalid due date, amount or accountant."));
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  // A future month end is refused, so a month can be reviewed from its last day on.
  unlocked(db, last);
  const bool customer = source.startsWith(QLatin1String("orders:"));
  const bool supplier = source.startsWith(QLatin1String("purchases:"));
  std::int64_t invoice = 0;
  int found = 0;
  if (customer || supplier) {
    // A customer's invoice is a debit on 1100, a supplier's a credit on 2000. Reversals count only
    // up to the month end, so an invoice reversed in May can still be reviewed for April.
    store::CachedStatement q(
        db, customer
                ? "SELECT l.debit FROM op_fin_sources s JOIN op_fin_journal j ON j.id = s.journal_id JOIN "
                  "op_fin_lines l ON l.journal_id = j.id AND l.code = '1100' WHERE s.source = ?1 AND "
                  "l.debit > 0 AND j.day <= ?2 AND NOT EXISTS (SELECT 1 FROM op_fin_journal x WHERE "
                  "x.reversal_of = j.id AND x.day <= ?2)"
                : "SELECT l.credit FROM op_fin_sources s JOIN op_fin_journal j ON j.id = s.journal_id JOIN "
                  "op_fin_lines l ON l.journal_id = j.id AND l.code = '2000' WHERE s.source = ?1 AND "
                  "l.credit > 0 AND j.day <= ?2 AND NOT EXISTS (SELECT 1 FROM op_fin_journal x WHERE "
                  "x.reversal_of = j.id AND x.day <= ?2)");
    q->bind(1, source.toStdString());
    q->bind(2, last.toStdString());
    while (q->executeStep()) {
      invoice = q->getColumn(0).getInt64();
      ++found;
    }
  }
  // None found means no such invoice stood at the month end; several would leave the original
  // amount unclear.
  if (found != 1) refuse(QStringLiteral("Select an unreversed posted credit invoice from the report."));
  if (outstanding > invoice) refuse(QStringLiteral("Outstanding cannot exceed original invoice amount."));
  store::CachedStatement q(
      db,
      "INSERT OR REPLACE INTO op_fin_aging_review (month, source, due, outstanding, actor, "
      "reviewed) VALUES (?, ?, ?, ?, ?, ?)");
  q->bind(1, m.toStdString());
  q->bind(2, source.toStdString());
  q->bind(3, due.toStdString());
  q->bind(4, static_cast<std::int64_t>(outstanding));
  q->bind(5, actor.toStdString());
  q->bind(6, FinanceEngine::moment().toStdString());
  q->exec();
  t.commit();
}

// Sets the class the Cash Flow view shows for a voucher, and through it for the voucher's
// reversal. The spelling must match exactly; a second call replaces the first.
void FinanceAdvanced::classifyNow(std::int64_t voucher, const QString& category) {
  if (category != QLatin1String("Operating") && category != QLatin1String("Investing") &&
      category != QLatin1String("Financing"))
    refuse(QStringLiteral("Choose Operating, Investing or Financing."));
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const ActiveVoucher v = activeJournal(db, voucher);
  unlocked(db, v.day);
  store::CachedStatement q(db, "INSERT OR REPLACE INTO op_fin_cash_class (journal, category) VALUES (?, ?)");
  q->bind(1, static_cast<std::int64_t>(voucher));
  q->bind(2, category.toStdString());
  q->exec();
  t.commit();
}

}  // namespace finance
