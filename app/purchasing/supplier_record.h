#pragma once
// A supplier and its payable account: contact and tax keys, the running
// totals `debit` (paid to the supplier) and `credit` (billed by it), and the
// ledger `transactions`. The ledger's readers (amounts, dates, the period,
// the split of a reference into reference and mode) are the customers'
// ones: both ledgers are stored and read alike.

#include <app/customers/customer_record.h>
#include <app/store/record.h>

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace purchasing {

using customers::LedgerPeriod;
using customers::LedgerRef;
using customers::splitLedgerRef;

// ---------------------------------------------------------------- the record

// The states the drop-down offers, in the order the GSTIN lookup matches.
extern const std::array<const char*, 39> kStates;

// The company's tax is GST: its name in upper case holds "GST".
bool isGstTax(const QString& taxName);

struct SupplierForm {
  QString name, phone, address, state, gstNo;  // as typed
  SupplierForm trimmed() const;
  bool complete() const;  // name, phone, address and state not blank
  static SupplierForm of(const store::Record& supplier);
};

// The add sheet's record: the five trimmed keys, debit 0.0 and credit 0.0,
// in this order, no ledger (the store adds the id).
store::Record newSupplierRecord(const SupplierForm& form);

// The card's balance: debit - credit (a payable shows below 0).
double cardBalance(const store::Record& supplier);
// The search: `query` (trimmed, lower case) in the name, phone or state.
bool matchesSearch(const store::Record& supplier, const QString& query);
// The name, phone and state in lower case, one per line: what the search
// compares, made once per read.
QString searchText(const store::Record& supplier);

// ---------------------------------------------------------------- the ledger

inline constexpr const char* kPurchase = "Purchase";
inline constexpr const char* kPaymentOnPurchase = "Payment on Purchase";
inline constexpr const char* kPayment = "Payment";
inline constexpr const char* kPaidBy = "Admin";
using customers::kPaymentMethods;

struct SupplierLine {
  store::Record entry;  // as stored, for the deletion
  std::int64_t millis = 0;
  bool dated = false;
  double debit = 0, credit = 0;
  QString voucher;  // "Purchase" when missing
  QString ref;      // "-" when missing
  QString paidBy;
  bool isPayment() const { return voucher == QLatin1String(kPayment); }
};

struct SupplierView {
  std::vector<SupplierLine> lines;  // in the period, oldest first
  double purchases = 0, payments = 0;
  // Purchases - payments: above 0 payable, else an advance.
  double closing() const { return purchases - payments; }
};

std::vector<SupplierLine> sortedLines(const store::Record& supplier);
SupplierView viewOf(const std::vector<SupplierLine>& sorted, const LedgerPeriod& period);
QString entryDateText(const SupplierLine& line);

// A Payment entry: date, debit, credit 0.0, voucher, ref
// "PAY-<n> | <method>", paidBy, in this order.
store::Record paymentEntry(std::int64_t dateMillis, double amount, std::int64_t number,
                           const QString& method);
// The number of a payment's reference: the part before the first "|",
// every "PAY-" removed, trimmed, as an integer.
std::optional<std::int64_t> paymentNumberOf(const QString& ref);

// ---------------------------------------------------------------- the GSTIN

// A tax number to look up: trimmed, upper case, two digits and thirteen
// letters or digits; none otherwise.
std::optional<QString> gstinShape(const QString& text);
// The state list's entry that the looked-up state names: the first whose
// lower case lies within the answer's trimmed lower case; else the answer
// as received.
QString matchState(const QString& answered);

}  // namespace purchasing
