#pragma once
// The close of a finished fiscal period: a snapshot of every account
// (opening balance, the period's debits and credits) that the accountant
// previews, and the close itself, which takes the snapshot again inside its
// write transaction, refuses unless it is the very text that was previewed,
// posts the voucher that moves the period's income and expense to retained
// earnings, keeps the snapshot in the close history and moves the period
// lock to the period's last day, all or nothing.

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace finance {

struct YearAccountRow {
  QString code;
  QString name;
  QString kind;
  std::int64_t opening = 0;  // debit minus credit before the start day
  std::int64_t debit = 0;    // of the period
  std::int64_t credit = 0;
};

struct YearSnapshot {
  QString start;
  QString end;
  std::vector<YearAccountRow> rows;
  std::int64_t openingDifference = 0;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  std::int64_t profit = 0;
  bool valid = false;
  QString lockedThrough;
  std::optional<std::int64_t> closingJournal;  // the stored copy only

  // The snapshot as compact JSON, keys in their fixed order: the text the
  // close compares and the history keeps.
  std::string json() const;
  // Reads a stored copy back; throws on a text that is not one.
  static YearSnapshot fromJson(const std::string& text);
};

// One row of the close history.
struct YearCloseRecord {
  QString endDay;
  QString startDay;
  QString actor;
  QString created;
  QString snapshot;  // JSON text
};

class FinanceYearClose {
 public:
  FinanceYearClose() = delete;

  // The ledger and the close history table.
  static void readyNow();
  static QCoro::Task<> ready();

  // Refuses unless both days are exact calendar days, the start is not
  // after the end and the end is before today.
  static void validate(const QString& start, const QString& end);
  // Validates the days and reads the snapshot on `db` (a read connection or
  // the writer inside the caller's transaction).
  static YearSnapshot snapshot(SQLite::Database& db, const QString& start, const QString& end);

  // The snapshot read in one read transaction, so its parts agree.
  static YearSnapshot previewNow(const QString& start, const QString& end);
  static QCoro::Task<YearSnapshot> preview(QString start, QString end);

  // Closes the period if the ledger still gives `previewedJson`.
  static void closeNow(const QString& start, const QString& end, const QString& actor,
                       const std::string& previewedJson);
  static QCoro::Task<> close(QString start, QString end, QString actor, std::string previewedJson);

  // Latest end day first.
  static std::vector<YearCloseRecord> historyNow();
  static QCoro::Task<std::vector<YearCloseRecord>> history();

  // The tab-separated copy for a spreadsheet: the period, a header, one
  // line per account with its closing balance.
  static QString copyText(const YearSnapshot& snapshot);
};

}  // namespace finance
