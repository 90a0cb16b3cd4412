#pragma once
// The accountant tools over the ledger: their own tables beside it (bank
// statement items and checks, the fixed asset register, cost centres and
// their tags, budgets, month-end aging reviews, cash-flow classes and the
// costed stock movements), the four accounts they post to, the shared
// checks of a month, a day, the lock and an active voucher, and fifteen
// monthly views read straight from SQL.
//
// Each change tests and writes in one write transaction on the writer, with
// no wait inside, so a refusal writes nothing. The plain calls run on the
// calling thread; screens run them on a worker.

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace finance {

// One row of a view: column name to value (an integer, a real, a text, or
// null as an invalid QVariant), in the view's column order.
using ViewRow = std::vector<std::pair<QString, QVariant>>;

struct ActiveVoucher {
  std::int64_t id = 0;
  QString day;
  QString kind;
  QString memo;
};

class FinanceAdvanced {
 public:
  FinanceAdvanced() = delete;

  // The view keys, in the order the service tests them.
  static const QStringList& viewKeys();

  // The ledger, the tool tables and the four tool accounts; refuses while
  // one of those accounts exists with another name or kind.
  static void readyNow();

  // ---- shared checks
  // "YYYY-MM" with a month 01 to 12, else "Use YYYY-MM.".
  static QString month(const QString& text);
  static QString monthEnd(const QString& month);
  // An exact calendar day not later than today.
  static QString day(const QString& text);
  // The day checked, and after the lock (inside the caller's transaction).
  static void unlocked(SQLite::Database& db, const QString& day);
  // The voucher when it exists, is no reversal and has none.
  static ActiveVoucher activeJournal(SQLite::Database& db, std::int64_t id);
  // The trimmed text as a whole number; a number-format error otherwise.
  static std::int64_t integer(const QString& text);
  // A typed signed amount: an optional leading "-", then a money amount.
  static std::int64_t signedAmount(const QString& text);

  // ---- views
  static std::vector<ViewRow> reportNow(const QString& key, const QString& month);
  static QCoro::Task<std::vector<ViewRow>> report(QString key, QString month);
  // Credit invoices at the month's end with their review and bucket;
  // `customers` false for the suppliers'.
  static std::vector<ViewRow> agingNow(const QString& month, bool customers);
  static std::vector<ViewRow> costStockNow();

  // ---- bank reconciliation
  static int importBankCsvNow(const QString& csv);
  static void bankItemNow(const QString& code, const QString& ref, const QString& day, std::int64_t amount);
  static void matchNow(std::int64_t item, std::int64_t voucher);
  static void unmatchNow(std::int64_t item);
  static void statementCheckNow(const QString& month, const QString& code, std::int64_t opening,
                                std::int64_t closing, const QString& actor);

  // ---- fixed assets
  // Answers the new asset's id.
  static std::int64_t assetNow(const QString& name, const QString& category, std::int64_t voucher,
                               std::int64_t residual, std::int64_t months);
  // Answers the depreciation voucher's id.
  static std::int64_t depreciateNow(std::int64_t asset, const QString& month, const QString& actor);
  // Answers the disposal voucher's id.
  static std::int64_t disposeAssetNow(std::int64_t asset, const QString& day, const QString& account,
                                      std::int64_t proceeds, const QString& actor);

  // ---- cost centres, budgets, month-end aging reviews, cash-flow classes
  static void centerNow(const QString& code, const QString& name);
  static void tagNow(std::int64_t voucher, const QString& center);
  // Tags every untagged active voucher of exactly `kind` in the month.
  static void applyCenterRuleNow(const QString& month, const QString& kind, const QString& center);
  static void budgetNow(const QString& month, const QString& code, const QString& center,
                        std::int64_t amount);
  static void agingReviewNow(const QString& month, const QString& source, const QString& due,
                             std::int64_t outstanding, const QString& actor);
  static void classifyNow(std::int64_t voucher, const QString& category);

  // ---- weighted stock cost
  // A typed base quantity in thousandths.
  static std::int64_t costQty(const QString& text);
  // Costs one posted voucher's items: a receipt ("SKU,quantity,total;...")
  // or a sale ("SKU,quantity;..."), whose cost it posts as well.
  static void costMovementNow(std::int64_t voucher, const QString& items, bool sale, const QString& actor);
  // Posts a sale's verified cost of goods sold inside the caller's
  // transaction.
  static void reviewedCostTx(SQLite::Database& db, std::int64_t voucher, std::int64_t cost,
                             const QString& actor);
  static void reviewedCostNow(std::int64_t voucher, std::int64_t cost, const QString& actor);
  // Costs every posted sale and purchase not yet costed, in day and voucher
  // order, one commit per voucher, and stops at the first it cannot cost;
  // answers its result text.
  static QString importCostsNow(const QString& actor);
  static QCoro::Task<QString> importCosts(QString actor);
  // Brings a fully returned sale's stock back at the cost it left at.
  static void restoreReturnCostNow(const QString& creditNoteId, const QString& actor);
};

}  // namespace finance
