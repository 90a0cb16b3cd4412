#pragma once
// Valid records of the purchasing, expense and party tables for tests, in
// the key order their screens store them, beside the order builder of
// records.h. A test names only the fields it is about and passes any other
// key in `overrides` (merged over the built record last).
//
//   store::Purchase::add(purchaseRecord({.id = "PUR-1", .paymentMethod = "Card"}));
//   store::Customer::add(partyRecord({.id = "C1"}, {receiptEntry({.ref = "RCPT-1 | By Cash", .amount =
//   30})}));

#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace test_support {

// 2025-01-01 12:00:00 UTC in milliseconds, the unit of purchases, expenses
// and ledger entries.
inline constexpr std::int64_t kRecordTimeMs = 1735732800000;

// A purchase bill as the purchase entry saves it: supplier, bill date and
// time, one line of `baseQty` units, totals with the tax inside, and the
// paid parts its status and method give (Paid: the whole total in the part
// of the method; Credit: none, method "None").
struct PurchaseFields {
  QString id = QStringLiteral("PUR-1");
  std::int64_t billDate = kRecordTimeMs;
  QString paymentStatus = QStringLiteral("Paid");  // "Paid" or "Credit"
  QString paymentMethod = QStringLiteral("Cash");  // "Cash", "Card" or "UPI" when paid
  double finalTotal = 230;
  double taxTotal = 30;
};
store::Record purchaseRecord(const PurchaseFields& fields = {},
                             const store::Record& overrides = store::Record::object());

// An expense of the expense register.
struct ExpenseFields {
  QString id = QStringLiteral("EXP-1");
  std::int64_t timestamp = kRecordTimeMs;
  double amount = 50;
  QString paymentMethod = QStringLiteral("Cash");
  QString category = QStringLiteral("Utilities");
};
store::Record expenseRecord(const ExpenseFields& fields = {},
                            const store::Record& overrides = store::Record::object());

// A ledger entry of a customer or supplier: a receipt (credit) or payment
// (debit) as the ledgers write them, or any voucher.
struct LedgerEntryFields {
  QString voucher = QStringLiteral("Receipt");
  QString ref = QStringLiteral("RCPT-1 | Cash");
  std::int64_t date = kRecordTimeMs;
  double debit = 0;
  double credit = 0;
};
store::Record ledgerEntry(const LedgerEntryFields& fields = {},
                          const store::Record& overrides = store::Record::object());

// A customer or supplier with its running totals (the sums of its entries
// unless given) and its entries.
struct PartyFields {
  QString id = QStringLiteral("C1");
  QString name = QStringLiteral("Noura Traders");
};
store::Record partyRecord(const PartyFields& fields = {}, const std::vector<store::Record>& entries = {},
                          const store::Record& overrides = store::Record::object());

}  // namespace test_support
