/*
 * Checks an entered purchase, builds the document to store and writes it with its effects on the
 * supplier, the stock and the barcodes. checkEntry must pass before savePurchase is called,
 * because saving reads through the supplier pointer without testing it and does not repeat those
 * checks. savePurchase then works in one transaction: barcodes are checked, the supplier's ledger
 * and totals updated, the journal and products changed, and the bill inserted last. A failure at
 * any of these steps throws past the commit, and the two handlers at the end sort it into a
 * message, a reason key or a logged error.
 */
#include <app/purchasing/purchase_save.h>

#include <app/core/crash_point.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/customers/customer_record.h>
#include <app/purchasing/supplier_record.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/store/purchase_serial_mark.h>

#include <QDebug>

#include <stdexcept>

namespace purchasing {

using store::Record;
using store::RecordList;

namespace {

// Makes a store failure an exception that keeps its problem code, so that savePurchase leaves
// before its commit and can still report the code.
template <class T>
T purchaseValueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

// A refusal of ours inside the transaction: it rolls back and is told by
// its reason key.
struct SaveRefused : std::runtime_error {
  // The base class is initialised first, so the text is converted for it before being moved into
  // the member.
  SaveRefused(SaveOutcome::Kind k, QString text)
      : std::runtime_error(text.toStdString()), kind(k), message(std::move(text)) {}
  // Decides where the text goes in the outcome: Refused fills `message`, any other kind fills
  // `reason`.
  SaveOutcome::Kind kind;
  QString message;
};

bool isPaid(const BillEntry& e) { return e.status == QLatin1String(kPaid); }
// Split counts only on a paid bill. An unpaid one that still has Split as its method is not held
// to the sum check.
bool isSplit(const BillEntry& e) { return isPaid(e) && e.method == QLatin1String(kSplit); }

}  // namespace

// The values fill Charges by position, so their order has to stay that of its fields.
Charges BillEntry::charges() const {
  return {fieldValue(labour), fieldValue(transport), fieldValue(freight), fieldValue(service),
          fieldValue(writeOff)};
}

// Returns the first refusal it meets, or nullopt when the entry may be saved. The supplier test
// also protects purchaseDocument and savePurchase, which both dereference e.supplier.
std::optional<EntryRefusal> checkEntry(const BillEntry& e) {
  if (e.billNo.isEmpty()) return EntryRefusal{QStringLiteral("* Bill number is not ready yet."), {}};
  if (!e.supplier) return EntryRefusal{QStringLiteral("* Please select a Supplier information first!"), {}};
  if (e.lines.empty()) return EntryRefusal{QStringLiteral("* Please add at least one Item to the list!"), {}};
  if (isSplit(e)) {
    const double grand = e.totals().grand;
    const double sum = fieldValue(e.cash) + fieldValue(e.upi) + fieldValue(e.card);
    // Compared in hundredths: 0.01 + 66.79 + 33.20 is 100 to the cent,
    // though not as a double.
    if (cents(fieldValue(e.cash)) + cents(fieldValue(e.upi)) + cents(fieldValue(e.card)) != cents(grand))
      return EntryRefusal{
          // The double sum serves the message only. Parts of 50, 30 and 10 against a total of 100
          // are refused, with 90 and 100 as the two amounts named.
          QStringLiteral("* Split settlement amount (@arg0@arg1) must match Grand Total (@arg2@arg3)!"),
          {{QStringLiteral("arg0"), e.currency},
           {QStringLiteral("arg1"), core::fixed2(sum)},
           {QStringLiteral("arg2"), e.currency},
           {QStringLiteral("arg3"), core::fixed2(grand)}}};
  }
  return std::nullopt;
}

// There is no part payment: a paid bill counts for its whole grand total, any other for 0.
double paidAmount(const BillEntry& e) { return isPaid(e) ? e.totals().grand : 0.0; }

// Copies the supplier's id, name, phone and tax number into the bill, so later changes to the
// supplier's record do not alter them here. The caller passes the time, which lets the bill share
// it with the ledger entries.
Record purchaseDocument(const BillEntry& e, std::int64_t timestamp) {
  const Record& s = *e.supplier;
  const BillTotals t = e.totals();
  const Charges c = e.charges();
  const bool paid = isPaid(e);
  // Gives one payment column its amount. With a total of 100 paid by UPI, the UPI column gets 100
  // and the others 0; a split bill keeps the three typed amounts; an unpaid bill gets 0 in each.
  const auto part = [&](const char* method, const QString& typed) {
    if (!paid) return 0.0;
    if (e.method == QLatin1String(kSplit)) return fieldValue(typed);
    return e.method == QLatin1String(method) ? t.grand : 0.0;
  };
  return Record{
      {"id", e.billNo.toStdString()},
      {"invoiceNo", e.invoiceNo.toStdString()},
      {"billDate", e.billDate},
      {"invoiceDate", e.invoiceDate},
      {"timestamp", timestamp},
      {"supplierId", store::text(s, "id").toStdString()},
      {"supplierName", store::text(s, "name").toStdString()},
      {"supplierPhone", store::text(s, "phone").toStdString()},
      {"supplierTaxNo", store::find(s, "gstNo") ? store::text(s, "gstNo").toStdString() : std::string("-")},
      {"taxableTotal", t.taxable},
      {"taxTotal", t.tax},
      {"labourCharge", c.labour},
      {"transportCharge", c.transport},
      {"freightCharge", c.freight},
      {"serviceCharge", c.service},
      {"writeOffAmount", c.writeOff},
      {"roundOff", t.roundOff},
      {"finalTotal", t.grand},
      {"paymentStatus", e.status.toStdString()},
      {"paymentMethod", paid ? e.method.toStdString() : std::string("None")},
      {"cashAmount", part("Cash", e.cash)},
      {"upiAmount", part("UPI", e.upi)},
      {"cardAmount", part("Card", e.card)},
      {"narration", e.narration.toStdString()},
      {"items", e.lines},
  };
}

// Answers who holds a barcode by looking the code up in both roles, as unit code and as box code.
// Nullopt means that no product has it.
BarcodeOwner indexedBarcodeOwners() {
  return [](const QString& code) -> std::optional<QString> {
    const Record value(code.toStdString());
    const RecordList byUnit = purchaseValueOrRaise(store::Product::findByChecked("barcode", value));
    const RecordList byBox = purchaseValueOrRaise(store::Product::findByChecked("boxBarcode", value));
    if (byUnit.empty() && byBox.empty()) return std::nullopt;
    // The index lists a code's holders by id; the first holder in table
    // order owns it, and as its unit code when it holds it in both roles.
    Record ids = Record::array();
    for (const RecordList* list : {&byUnit, &byBox})
      for (const Record& p : *list) ids.push_back(store::text(p, "id").toStdString());
    // The ids go in as one bound JSON array, so the statement stays the same for any number of
    // holders. If a unit holder has rowid 7 and a box holder rowid 3, the box holder is the owner.
    const QString first = store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("SELECT id FROM ") + store::Product::table +
                                  " WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY rowid LIMIT 1");
      q.bind(1, ids.dump());
      return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
    });
    // The unit list is searched first, so a product that has the code in both roles is tagged with
    // "barcode".
    for (const Record& p : byUnit)
      if (store::text(p, "id") == first) return ownerTag(p, "barcode");
    for (const Record& p : byBox)
      if (store::text(p, "id") == first) return ownerTag(p, "boxBarcode");
    // Reached when the id found matches neither list, for instance when the query gave no row. At
    // least one list has an entry here, as the empty case returned earlier.
    return ownerTag(byUnit.empty() ? byBox.front() : byUnit.front(),
                    byUnit.empty() ? "boxBarcode" : "barcode");
  };
}

// Requires e.supplier to be set. Refusals and failures come back in the outcome, and the document
// is handed out only after the commit.
SaveOutcome savePurchase(const BillEntry& e, const Clock& clock) {
  SaveOutcome out;
  try {
    store::Product::ensureTable();
    store::Supplier::ensureTable();
    store::Invstock::ensureTable();
    store::Purchase::ensureTable();
    // The clock is read once, so the bill, its ledger entries and its journal rows all have the
    // same moment.
    const QDateTime now = clock();
    const std::int64_t millis = now.toMSecsSinceEpoch();
    const QString isoNow = core::isoLocal(now);
    const QString supplierId = store::text(*e.supplier, "id");
    const double grand = e.totals().grand, paid = paidAmount(e);

    store::Transaction tx;
    if (auto error = purchaseBarcodeError(e.lines, indexedBarcodeOwners()))
      throw SaveRefused(SaveOutcome::Kind::Refused, *error);

    // The supplier as stored now: a payment made in its ledger while the
    // bill was being entered stays.
    const std::optional<Record> stored = purchaseValueOrRaise(store::Supplier::getChecked(supplierId));
    if (!stored) throw SaveRefused(SaveOutcome::Kind::Failed, QString::fromLatin1(kSupplierGone));
    std::optional<Record> ledger = customers::ledgerOf(*stored);
    // The ledger is written back whole, so saving without having read it would wipe the earlier
    // entries.
    if (!ledger)
      throw std::runtime_error("the ledger of supplier " + supplierId.toStdString() + " cannot be read");
    ledger->push_back(Record{{"date", millis},
                             {"debit", 0.0},
                             {"credit", grand},
                             {"voucher", kPurchase},
                             {"ref", e.billNo.toStdString()}});
    // A bill of 100 on credit adds one entry, credit 100. The same bill paid adds a second with
    // debit 100, and the two cancel out. The method follows the bill number after " | ", a form
    // that isEntryOfPurchase must recognise when the bill is deleted.
    if (paid > 0)
      ledger->push_back(Record{{"date", millis},
                               {"debit", paid},
                               {"credit", 0.0},
                               {"voucher", kPaymentOnPurchase},
                               {"ref", (e.billNo + QStringLiteral(" | ") + e.method).toStdString()},
                               {"paidBy", kPaidBy}});
    const Record supplierKeys = {{"credit", customers::amountOf(*stored, "credit") + grand},
                                 {"debit", customers::amountOf(*stored, "debit") + paid},
                                 {"transactions", std::move(*ledger)}};
    if (!purchaseValueOrRaise(store::Supplier::patchChecked(supplierId, supplierKeys)))
      throw SaveRefused(SaveOutcome::Kind::Failed, QString::fromLatin1(kSupplierGone));
    core::crashPoint(kCrashInsidePurchaseSave);

    for (const Record& line : e.lines) {
      if (store::text(line, "itemType") != QLatin1String(kInventory)) continue;
      const bool hasId = !store::isNullOrMissing(line, "id");
      // A line without an id still gets its journal row, under the time in milliseconds, but has
      // no product to update and stops after it.
      const QString id = hasId ? store::text(line, "id") : QString::number(millis);
      const double received =
          store::find(line, "baseQty") ? store::num(line, "baseQty") : store::num(line, "qty");
      Record row = store::Invstock::makeRow(id, store::text(line, "name"), received, 0.0,
                                            store::Invstock::purchaseNarration(e.billNo), isoNow);
      if (!purchaseValueOrRaise(store::Invstock::addChecked(row)))
        throw std::runtime_error("the stock journal row was not stored");
      if (!hasId) continue;
      // Read inside the loop so that repeated lines build on each other: 10 in stock plus 5 and
      // then plus 3 gives 18. If the product is gone, the journal row stays and the update is
      // skipped.
      const std::optional<Record> product = purchaseValueOrRaise(store::Product::getChecked(id));
      if (!product) continue;
      const QString unit = store::text(line, "unit");
      Record keys = {{"quantity", store::num(*product, "quantity") + received},
                     {"purchaseUnit", unit.isEmpty() ? std::string("Unit") : unit.toStdString()},
                     {"unitsPerPurchaseUnit", store::qty(line, "unitsPerPurchaseUnit")}};
      if (store::isTrue(line, "saveBarcodes")) {
        const QString barcode = store::text(line, "barcode").trimmed();
        if (!barcode.isEmpty()) keys["barcode"] = store::text(line, "barcode").toStdString();
        // The three box fields are replaced together, with null for one the line lacks, so old box
        // units or an old price are not left beside a new code. A blank code leaves all three
        // untouched.
        if (!store::text(line, "boxBarcode").trimmed().isEmpty())
          for (const char* key : {"boxBarcode", "boxUnits", "boxRetailPrice"})
            keys[key] = store::find(line, key) ? *store::find(line, key) : Record(nullptr);
      }
      if (!purchaseValueOrRaise(store::Product::patchChecked(id, keys)))
        throw std::runtime_error("the product " + id.toStdString() + " was not updated");
    }

    Record doc = purchaseDocument(e, millis);
    // Insert-only: a bill stored under this number meanwhile stays as it is.
    const auto inserted = store::Purchase::insertNewChecked(doc);
    if (inserted.failed || !inserted.value) {
      // The second read tells the two causes apart: a bill now found under this number means it is
      // taken, anything else is raised as a store error.
      const bool taken = purchaseValueOrRaise(store::Purchase::getChecked(e.billNo)).has_value();
      if (taken) throw SaveRefused(SaveOutcome::Kind::Failed, QString::fromLatin1(kBillNumberTaken));
      throw store::DatabaseError(inserted.error.toStdString(), inserted.problem);
    }
    // Raised through the same transaction, so a save that is rolled back does not move the mark. A
    // bill number that yields no serial leaves it alone.
    if (const auto serial = billSerialOf(e.billNo)) store::raisePurchaseSerialMark(tx.db(), *serial);
    tx.commit();
    out.kind = SaveOutcome::Kind::Saved;
    out.purchase = std::move(doc);
  } catch (const SaveRefused& r) {
    // This handler must come before the general one, because SaveRefused is itself a
    // std::exception and would lose its kind there.
    out.kind = r.kind;
    if (r.kind == SaveOutcome::Kind::Refused)
      out.message = r.message;
    else
      out.reason = r.message;
    out.error = r.message;
    qWarning().noquote() << "Purchase save refused:" << r.message;
  } catch (const std::exception& e2) {
    out.kind = SaveOutcome::Kind::Failed;
    out.error = QString::fromUtf8(e2.what());
    out.problem = store::problemOf(e2);
    qWarning().noquote() << "SQLite Purchase Add Error:" << out.error;
  }
  return out;
}

}  // namespace purchasing
