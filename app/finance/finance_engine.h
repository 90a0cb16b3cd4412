#pragma once
// The double-entry ledger: the chart of accounts, vouchers of balanced lines
// in whole hundredths, their reversal, the period lock, and the queries the
// finance screens read. Its tables live in the store's file
// (app/store/ledger_tables.h) and are reached only through the store: reads
// on the read pool, each change in one short write transaction on the
// writer, tested and written there, so a refused request writes nothing.
//
// Every operation that touches the store exists twice: a task that runs it
// on a worker (for screens and services: no commit on the UI thread), and
// the plain call it runs (the *Now form), for code already on a worker.
//
// Amounts are signed 64-bit counts of hundredths; an entry in memory keeps
// debits positive and credits negative, a stored line one side only.

#include <app/core/failure.h>

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace finance {

// A refusal of a ledger rule, carrying its English sentence. Its text form,
// in the import's review lines and wherever a finance screen shows it, is
// "Bad state: " and the sentence.
class LedgerFailure : public core::Failure {
 public:
  explicit LedgerFailure(const QString& sentence) : core::Failure(core::FailureKind::Refused, sentence) {}
  QString textForm() const { return QStringLiteral("Bad state: ") + message(); }
};
[[noreturn]] void refuse(const QString& sentence);
// The text form of any failure: a ledger failure's, else its own
// description (a store error, a decoder's message).
QString failureText(const std::exception& e);

// Account code to signed hundredths, in the order the codes were added.
using Entry = std::vector<std::pair<std::string, std::int64_t>>;

struct VoucherLine {
  QString code;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};

struct LedgerAccount {
  QString code;
  QString name;
  QString kind;
};

struct JournalRow {
  std::int64_t id = 0;
  QString day;
  QString kind;
  QString memo;
  QString actor;
  QString created;
  std::optional<std::int64_t> reversalOf;
};

struct LineRow {
  std::int64_t journalId = 0;
  QString code;
  QString name;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};

struct BalanceRow {
  QString code;
  QString name;
  QString kind;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};

class FinanceEngine {
 public:
  FinanceEngine() = delete;

  // ---- units
  // A typed amount ("12.5", blanks around allowed) in hundredths: one to
  // ten digits, then optionally a point and one or two. Refuses anything
  // else with "Use a positive amount with up to two decimals.".
  static std::int64_t money(const QString& typed);
  // Hundredths as text with two decimals and a leading minus when negative.
  static QString display(std::int64_t amount);
  // "YYYY-MM-DD" of a date's own calendar fields.
  static QString day(const QDate& date);
  // Whether a day text reads as a date that formats back to the same text.
  static bool isCanonicalDay(const QString& text);
  // The day text of the current local date; the current moment, UTC, as
  // ISO-8601 text with milliseconds.
  static QString today();
  static QString moment();

  // ---- the store
  // Makes whatever the file lacks (tables, indexes, the standard chart);
  // looks in the schema catalogue first on a read connection and takes the
  // writer only when something is missing.
  static QCoro::Task<> ready();
  static void readyNow();
  // The same test and repair on a connection the caller holds (the writer
  // inside its transaction).
  static void readyOn(SQLite::Database& db);

  // Posts a balanced voucher and answers its id. `reversal` is for reverse()
  // alone.
  static QCoro::Task<std::int64_t> post(QString actor, QString day, QString kind,
                                        std::vector<VoucherLine> lines, QString memo,
                                        std::optional<std::int64_t> reversal = std::nullopt);
  static std::int64_t postNow(const QString& actor, const QString& day, const QString& kind,
                              const std::vector<VoucherLine>& lines, const QString& memo,
                              std::optional<std::int64_t> reversal = std::nullopt);
  // Posts the reversal of a manual voucher, dated today.
  static QCoro::Task<> reverse(std::int64_t id, QString actor);
  static void reverseNow(std::int64_t id, const QString& actor);
  // Moves the period lock forward to `throughDay` (or leaves it).
  static QCoro::Task<> lock(QString throughDay);
  static void lockNow(const QString& throughDay);
  // Adds an account to the chart; accounts are never renamed or removed.
  static QCoro::Task<> addAccount(QString code, QString name, QString kind);
  static void addAccountNow(const QString& code, const QString& name, const QString& kind);

  static QCoro::Task<std::vector<LedgerAccount>> accounts();
  static std::vector<LedgerAccount> accountsNow();
  // Newest day first, and the latest voucher first within a day.
  static QCoro::Task<std::vector<JournalRow>> journal();
  static std::vector<JournalRow> journalNow();
  // A voucher's lines by account code, with the account's name.
  static QCoro::Task<std::vector<LineRow>> lines(std::int64_t journalId);
  static std::vector<LineRow> linesNow(std::int64_t journalId);
  // One row per account of the chart, by code: the debits and credits of the
  // vouchers dated up to `end`; with `start`, only those from `start` on and
  // without the year-end closing vouchers.
  static QCoro::Task<std::vector<BalanceRow>> balances(QString end,
                                                       std::optional<QString> start = std::nullopt);
  static std::vector<BalanceRow> balancesNow(const QString& end,
                                             const std::optional<QString>& start = std::nullopt);
  // The day of the period lock; none while nothing is locked.
  static std::optional<QString> lockedThrough(SQLite::Database& db);
};

}  // namespace finance
