#pragma once
// Saving a purchase bill: the checks that need no store, then one write
// transaction on the store's writer that re-reads the supplier, checks the
// lines' barcodes through the products' barcode indexes, posts the bill to
// the supplier's ledger, raises each product's stock with its journal row,
// inserts the purchase under a free id and raises the highest serial
// numbered. All of it or nothing; nothing is awaited inside. A page runs
// it through ui::runInBackground.

#include <app/purchasing/purchase_bill.h>
#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace purchasing {

inline constexpr const char* kPaid = "Paid";
inline constexpr const char* kCredit = "Credit";
inline constexpr const char* kSplit = "Split";

// The entry screen's state, as the save reads it.
struct BillEntry {
  QString billNo, invoiceNo, narration;  // as typed, untrimmed
  std::int64_t billDate = 0, invoiceDate = 0;
  std::optional<store::Record> supplier;  // as selected
  store::RecordList lines;
  QString labour, transport, freight, service, writeOff;  // the sundry fields' texts
  QString status = QString::fromLatin1(kCredit);
  QString method = QStringLiteral("Cash");
  QString cash, upi, card;  // the split fields' texts
  QString currency;         // the screen's symbol
  Charges charges() const;
  BillTotals totals() const { return _calculateGrandTotals(lines, charges()); }
};

// The first check that stops the save before any store work: a translation
// key and its values; none when the entry may be saved.
struct EntryRefusal {
  QString text;
  QHash<QString, QString> args;
};
std::optional<EntryRefusal> checkEntry(const BillEntry& entry);
// What the bill was paid with: the grand total when paid in one method or
// by a split whose parts match it to the cent, 0 on credit.
double paidAmount(const BillEntry& entry);

struct SaveOutcome {
  enum class Kind {
    Saved,
    Refused,  // the barcode rule: `message` shown as it stands
    Failed,   // nothing written: `reason` (ours) or `error` (the store's)
  };
  Kind kind = Kind::Failed;
  store::Record purchase;  // as stored
  QString message;
  QString reason;  // a reason key of ours, or empty for a store failure
  QString error;   // for the log
  store::StorageProblem problem = store::StorageProblem::None;
  bool saved() const { return kind == Kind::Saved; }
};

// Reasons of our own a failed save gives.
inline constexpr const char* kSupplierGone = "the supplier no longer exists";
inline constexpr const char* kBillNumberTaken = "the bill number is already taken";

// The save (after checkEntry passed), dated by `clock`.
SaveOutcome savePurchase(const BillEntry& entry, const Clock& clock);

// The purchase document of an entry, in its key order.
store::Record purchaseDocument(const BillEntry& entry, std::int64_t timestamp);

// The barcode rule with the owners read from the products' folded barcode
// indexes on `db`'s connection: the first product in table order holding a
// code owns it.
BarcodeOwner indexedBarcodeOwners();

// Between the ledger's write and the stock's, for the crash tests.
inline constexpr const char* kCrashInsidePurchaseSave = "purchaseSaveAfterSupplier";

}  // namespace purchasing
