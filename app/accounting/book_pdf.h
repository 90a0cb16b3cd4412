#pragma once
// The older books' A4 portrait PDFs: the company header with the book's
// title and the report date, the period box, the table on a dark heading
// band (repeated on every page it flows over) and, where the book tallies,
// its closing line. Texts with a placeholder go through the translation
// lookup; the rest is printed as written, "All Time" included.

#include <app/accounting/book_figures.h>
#include <app/accounting/book_reading.h>
#include <app/accounting/cash_book.h>
#include <app/printing/pdf_layout.h>

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace accounting {

struct BookPdf {
  BookCompany company;
  QString title;      // "BALANCE SHEET"
  QString periodKey;  // "PERIOD: @arg0"
  QString period;     // the period text
  QDate reportDate;   // today
  std::vector<printing::PdfColumn> columns;
  std::vector<QStringList> rows;  // the last one is the bold total row
  QString closingLine;            // none when empty
  // The look, where a book differs.
  double margin = 36, titlePoints = 18, headingHeight = 28, headingPoints = 11, bodyPoints = 10;
  bool boldFirstRow = false;  // an opening line
};

QByteArray renderBookPdf(const BookPdf& pdf);

BookPdf balanceSheetPdf(const BalanceSheet& sheet, const BookCompany& company, const BookPeriod& period,
                        const QDate& today);
BookPdf trialBalancePdf(const TrialBalance& trial, const BookCompany& company, const BookPeriod& period,
                        const QDate& today);
BookPdf profitAndLossPdf(const ProfitAndLoss& account, const BookCompany& company, const BookPeriod& period,
                         const QDate& today);

// The cash and bank book chosen (`book`: "Cash Book"...), its heading in
// capitals, the opening and closing lines around the period's rows.
BookPdf cashBookPdf(const CashBook& cashBook, const QString& book, const BookCompany& company,
                    const BookPeriod& period, const QDate& today);
// The file's base name: the book with its blanks as "_", then "_".
QString cashBookFileBase(const QString& book);

// The general ledger of a voucher type: "@arg0 LEDGER" with the type in
// capitals, the period in days ("05/03/2025"), the opening line without
// amounts and the closing line with both totals.
BookPdf generalLedgerPdf(const CashBook& ledger, const QString& type, const BookCompany& company,
                         const BookPeriod& period, const QDate& today);

// `base` + the current time in milliseconds + ".pdf" in the temporary
// folder; the path written. Throws std::runtime_error when it cannot be.
QString writeBookPdf(const QByteArray& bytes, const QString& base);

// A trial balance amount: two decimals above 0, else "-".
QString trialAmountText(double amount);

}  // namespace accounting
