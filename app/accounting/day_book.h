#pragma once
// The day book: every business document of a period as one journal in time
// order. Sales and customer receipts stand on the debit side; purchases,
// supplier payments and expenses on the credit side; the two totals and
// their difference close it.
//
// Its own rules, apart from the other books': a walk-in sale names the
// walk-in customer, a paid document shows its method and an unpaid one its
// status, sales and purchases of 0 still make a row while receipts,
// payments and expenses need an amount above 0, and sales read their time
// in microseconds while every other source reads milliseconds.

#include <app/accounting/book_reading.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace accounting {

enum class DayBookKind { sale, purchase, receipt, payment, expense };

struct DayBookRow {
  std::int64_t timestamp = 0;  // microseconds since the epoch
  DayBookKind kind = DayBookKind::sale;
  QString displayRef;   // "INV-1 • Cash"
  QString particulars;  // "Sale - Omar", translated
  QString type;         // the kind's word, translated
  double amount = 0;
  bool isDebit = true;
  bool operator==(const DayBookRow&) const = default;
};

struct DayBook {
  std::vector<DayBookRow> rows;  // oldest first
  double totalDebit = 0, totalCredit = 0;
  double net = 0;  // debit less credit, from the exact sums
};

// The kind's English word ("Sale", "Purchase", ...).
QString dayBookKindWord(DayBookKind kind);

// Reads the period's documents and makes the book, its texts in the current
// language. Throws std::runtime_error on a party whose `transactions` is not
// a list, or an entry that is not a map.
DayBook computeDayBook(const BookPeriod& period);

// "All Time", "05/03/2025", or "01/03/2025  To  31/03/2025".
QString dayBookPeriodText(const BookPeriod& period);

// The A4 statement of the rows shown: the company header with "DAY BOOK",
// the period box, the table with its "TOTAL" row and the net balance box;
// with no rows only the line "No transactions found for this period.".
// `company.name` empty prints "Your Company Name".
QByteArray dayBookPdf(const DayBook& book, const BookCompany& company, const BookPeriod& period,
                      const QDate& today);

}  // namespace accounting
