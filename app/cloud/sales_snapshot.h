#pragma once
// The sales report snapshot the online reports rest on: every sale with its
// day, amounts and payment split, every product line, and the totals per
// line name. Built whole from the stored orders on each upload; every value
// is read leniently (numbers or numeric texts; times in microseconds,
// milliseconds or seconds; carts as objects, lists or JSON text).
//
// Blocking: the build reads the whole orders table. The cloud link runs it
// on the thread pool, into a temporary file that the upload then sends.

#include <app/store/record.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <vector>

namespace cloud::snapshot {

// A non-negative finite number: a JSON number as it is, anything else
// (absent included) as its text parsed as a decimal number.
std::optional<double> num(const store::Record* value);
// num, or 0.
double money(const store::Record* value);
// The value as text, trimmed; "" when absent or null.
QString str(const store::Record* value);
// An order's time in whole milliseconds since the epoch, 0 when unreadable.
qint64 saleTime(const store::Record* value);
// The calendar day of a time or a date text ("YYYY-MM-DD"); times are
// counted in UTC+3, dates as written. None when neither reads.
std::optional<QString> day(const store::Record* value);

struct Line {
  QString name;
  double quantity = 0;
  double sales = 0;
};
// The product lines of one order's cart (an object, a list, or JSON text of
// either).
std::vector<Line> invoiceLines(const store::Record& order);

// The keys of an order the snapshot reads; nothing else of an order is
// decoded.
const std::vector<std::string>& orderKeys();

struct Snapshot {
  QByteArray json;  // {sales, periods, products, productLines}
  int sales = 0;    // rows in `sales`
};
// Every stored order but credit notes and cancelled invoices, in table
// order, read one at a time and written to `out` in chunks as it goes: the
// body is never whole in memory. The product lines, which follow the
// totals in the body, wait in a temporary file meanwhile. Gives the rows in
// `sales`. Throws the store's failure when the orders cannot be read, and
// core::Failure (Failed) when `out` or the temporary file takes no more.
int write(QIODevice& out);
// The same into memory, for a small store.
Snapshot build();

}  // namespace cloud::snapshot
