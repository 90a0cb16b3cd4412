#pragma once
// The sales the older books count (no credit note, no cancelled sale), as
// typed rows: what each book reads of a sale, by the store's one reading of
// a sale (store::OrderView), its amounts as exact decimals.
//
// A book over a year of sales reads them from the order table's list index,
// which holds every key a book reads (the tax too) by that same reading, so
// the documents (kilobytes of lines each) are not read at all.

#include <app/accounting/book_reading.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace accounting {

struct SaleRow {
  enum Status { paid, credit, other };  // "Paid", "Credit", anything else
  std::int64_t micros = 0;              // the stored time cut to its whole part
  Status status = other;
  QString id, customerName, method;   // customerName only when asked
  Money total, tax, cash, upi, card;  // tax only when asked

  bool anyPart() const { return !cash.isZero() || !upi.isZero() || !card.isZero(); }
  // A credit sale paid in part at the counter: its parts moved money.
  bool isCreditSplit() const { return status == credit && method == QLatin1String("Split"); }
};

// Whether a stored order is a sale the books count.
bool isCountedSale(const store::Record& order);
// A stored sale read through the order view.
SaleRow saleRowOf(const store::Record& order);

struct SaleReads {
  bool tax = false;
  bool names = false;
  // Without the texts a sale has no id, and its method only what the
  // running books read of it (methodMode, isCreditSplit): enough for a
  // balance brought forward.
  bool texts = true;
};

// The sales of the period (every one for "All Time"). A table that cannot
// be read contributes nothing (the failure is logged, as the store logs
// its own). Runs on any thread.
std::vector<SaleRow> readSales(const PeriodBounds& period, const SaleReads& reads);
// Every sale dated up to `lastMicros` (included), in the order the table
// holds them; a time that is not a number reads as the epoch and counts.
std::vector<SaleRow> readSalesThrough(std::int64_t lastMicros, const SaleReads& reads);
// Every sale dated up to `lastMicros` (included) handed to `visit` as it
// is read, in no particular order, none of them kept: what a balance
// brought forward sums.
void eachSaleThrough(std::int64_t lastMicros, const SaleReads& reads,
                     const std::function<void(const SaleRow&)>& visit);
// Every sale dated from `firstMicros` to `lastMicros` (both included), in
// the order the table holds them.
std::vector<SaleRow> readSalesBetween(std::int64_t firstMicros, std::int64_t lastMicros,
                                      const SaleReads& reads);

}  // namespace accounting
