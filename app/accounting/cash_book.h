#pragma once
// The cash and bank book: every movement of money in or out as the
// business tables record it (paid sales, paid purchases, expenses,
// customer receipts, supplier payments), the book chosen (cash, bank or
// both), and a running balance from the balance of everything before the
// period.
//
// Its own rules, apart from the other books': whole-day bounds ending at
// 23:59:59 with no fraction, everything not named cash counted as bank,
// and times read as microseconds (orders) or milliseconds (the rest).

#include <app/accounting/book_reading.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace accounting {

inline constexpr const char* kCashBook = "Cash Book";
inline constexpr const char* kBankBook = "Bank Book";
inline constexpr const char* kAllCashAndBank = "All (Cash & Bank)";

struct CashBookRow {
  std::int64_t timestamp = 0;  // microseconds since the epoch
  QString ref, particulars;
  double inAmt = 0, outAmt = 0;
  QString mode;  // "Cash" or "Bank"
  double balance = 0;
  bool operator==(const CashBookRow&) const = default;
};

struct CashBook {
  std::vector<CashBookRow> rows;  // the period's, in time order
  double opening = 0, totalIn = 0, totalOut = 0, closing = 0;
};

// The book's bounds in microseconds, both included: no start, 1 January
// 2000 to 1 January 2100 (midnight); else the first day's midnight to
// 23:59:59.000 of the last day.
struct CashBookBounds {
  std::int64_t from = 0, to = 0;
};
CashBookBounds cashBookBounds(const BookPeriod& period);

// Reads the documents up to the period's end and makes the book. Throws
// std::runtime_error on a party whose `transactions` is not a list.
CashBook computeCashBook(const QString& book, const BookPeriod& period);

// The general ledger: the vouchers of the period, of one type or of all
// ("All", "Sales", "Purchases", "Expenses", "Receipts", "Payments"), as
// debits and credits with a running balance from everything before it, by
// the cash book's bounds. Its rows' `inAmt` is the debit, `outAmt` the
// credit and `mode` the voucher type.
inline constexpr const char* kVoucherTypes[] = {"All",      "Sales",    "Purchases",
                                                "Expenses", "Receipts", "Payments"};
CashBook computeGeneralLedger(const QString& type, const BookPeriod& period);
// "All Time", "05/03/2025", or "01/03/2025  To  31/03/2025".
QString ledgerPeriodText(const BookPeriod& period);

// "Cash" when the lower-cased method is exactly "cash", else "Bank".
QString methodMode(const QString& method);
// "Cash" when the entry's mode is "cash" or its ref holds "cash" (any
// case), else "Bank".
QString partyMode(const QString& mode, const QString& ref);

}  // namespace accounting
