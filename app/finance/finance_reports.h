#pragma once
// The six ledger statements (trial balance, profit and loss, balance sheet,
// general ledger, day book, cash book) as the statement screen shows them,
// and their CSV and PDF documents.
//
// A statement is computed in one read transaction: the chart, and the sums
// per account by SQL (through the last day; and of the period, the
// year-end closing vouchers left out), so a voucher posted meanwhile is
// wholly in or wholly out. Only the day book and the account ledgers read
// lines: the period's lines they list, and the opening balance as one sum
// before the first day. Amounts stay whole hundredths until a cell is
// written.

#include <app/finance/finance_engine.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace finance {

// What the statement screen asks for.
struct ReportRequest {
  QString title;  // the English title; it alone selects the statement
  QString from;   // first day (ignored by the cumulative statements)
  QString to;     // last day
  QString code;   // the account of the account ledgers
  bool arabic = false;
};

// A statement as shown: every text translated, every amount formatted.
struct Statement {
  QString title;       // English, as asked
  QString shownTitle;  // translated
  QString from, to;
  QString code;  // the account ledgers may move it to the lowest code
  QString companyName;
  QString currencySymbol;
  QString note;
  QString periodText;
  QString accountText;
  std::vector<LedgerAccount> accounts;
  QStringList columns;
  std::vector<QStringList> rows;
  QString totals;
};

class FinanceReports {
 public:
  FinanceReports() = delete;

  static bool cumulative(const QString& title);
  static bool accountLedger(const QString& title);
  // The statement screen's own Arabic words; any other text, or any other
  // language, unchanged.
  static QString tr(const QString& text, bool arabic);

  // Computes the statement on the calling thread (a worker); throws a
  // LedgerFailure or the store's error.
  static Statement loadNow(const ReportRequest& request);
  static QCoro::Task<Statement> load(ReportRequest request);

  // Each day text of `text` kept left to right inside a right-to-left
  // line (an isolate around it), so an Arabic page shows it as written.
  static QString isolatedDays(const QString& text);
  // A cell that takes its direction from its own first letter (an isolate
  // around it): "1000 Cash in hand" stays in that order on an Arabic page.
  static QString isolatedCell(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }
  // "OrbayPOS_", the English title with every character but A-Z and a-z as
  // "_", "_" and the last day.
  static QString baseName(const QString& title, const QString& to);
  // One CSV cell: an apostrophe before a text that opens like a formula and
  // is no plain number, quotes doubled, the whole quoted.
  static QString csvCell(const QString& text);
  // The CSV file's bytes: byte-order mark, lines joined by CR LF, none
  // after the last.
  static QByteArray csv(const Statement& statement);
  // Writes the CSV into `folder` (replacing a file of that name) and
  // answers its path; throws on a write failure.
  static QString writeCsv(const Statement& statement, const QString& folder);
  // The PDF: A4 landscape, 28 pt margins, the header on every page, "n / N"
  // at the foot, right to left in Arabic.
  static QByteArray pdf(const Statement& statement, bool arabic);
};

}  // namespace finance
