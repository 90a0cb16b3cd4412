#pragma once
// A supplier's ledger entries as the purchase and payment screens store
// them, for the rules' and the pages' tests.

#include <app/store/record.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace supplier_test {

// A time of a day of March 2025 in milliseconds since the epoch, the unit of
// an entry's `date`.
inline std::int64_t march(int day, int h, int m, int s, int ms = 0) {
  return QDateTime(QDate(2025, 3, day), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

// A ledger entry; a debit (a payment) is paid by "Admin".
inline store::Record ledgerEntry(std::int64_t date, double debit, double credit, const char* voucher,
                                 const char* ref) {
  store::Record e = {
      {"date", date}, {"debit", debit}, {"credit", credit}, {"voucher", voucher}, {"ref", ref}};
  if (debit > 0) e["paidBy"] = "Admin";
  return e;
}

// Acme's ledger: purchases of 1000 and 300, 400 paid with the first one and
// 250 paid on its own at the last millisecond of the 3rd.
inline store::Record acmeLedger() {
  return store::Record::array(
      {ledgerEntry(march(1, 10, 0, 0), 0, 1000, "Purchase", "PUR-001-2024-25"),
       ledgerEntry(march(1, 10, 0, 0), 400, 0, "Payment on Purchase", "PUR-001-2024-25 | Cash"),
       ledgerEntry(march(3, 23, 59, 59, 999), 250, 0, "Payment", "PAY-2 | By Cash"),
       ledgerEntry(march(4, 0, 0, 0), 0, 300, "Purchase", "PUR-002-2024-25")});
}

}  // namespace supplier_test
