/*
 * Turns stored purchase documents into compact rows, and works from those rows for the screen and
 * the export. loadPurchaseRecords builds the rows, applyFilters picks and totals them in one pass,
 * and rowCells and purchaseRecordsCsv format what was picked. A view holds positions into the row
 * vector rather than copies, so the same unchanged vector must be passed along with it.
 * deletePurchase stands apart: it takes just an id, reads the bill again and undoes stock,
 * supplier ledger and bill inside one transaction. Store failures travel as exceptions, which
 * deletePurchase catches and turns into an outcome, while the loader lets them reach its caller.
 */
#include <app/purchasing/purchase_records.h>

#include <app/core/crash_point.h>
#include <app/core/number_text.h>
#include <app/core/spreadsheet_text.h>
#include <app/core/time_util.h>
#include <app/customers/customer_record.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui_base/translate.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace purchasing {

using store::Record;
using store::RecordList;

namespace {

// Turns a failed store result into a DatabaseError that keeps its problem code. In deletePurchase
// the throw skips tx.commit(), and the catch there can still read the code through
// store::problemOf.
template <class T>
T recordsValueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

// Keeps a missing or null key (nullopt) apart from a stored empty text, a difference that a plain
// store::text result would not show.
std::optional<QString> optionalText(const Record& r, const char* key) {
  if (store::isNullOrMissing(r, key)) return std::nullopt;
  return store::text(r, key);
}

// A missing value and a stored empty one both become the dash, so no blank cell is left where this
// is used.
QString orDash(const std::optional<QString>& v, const char* dash = "-") {
  return v && !v->isEmpty() ? *v : QString::fromUtf8(dash);
}

// Rows keep milliseconds while the formatter takes microseconds, hence the factor: 1,500 ms is
// passed on as 1,500,000.
QString when(std::int64_t millis, const char* pattern) {
  return core::formatMicros(millis * 1000, QString::fromLatin1(pattern));
}

}  // namespace

// The list is built on the first call and shared afterwards. purchaseRowOf can fill a field just
// from a key named here, so a new field needs its key added in both places. The bill's "items" are
// left out, which keeps the listing light and is one reason deletePurchase loads the whole bill
// itself.
const std::vector<std::string>& purchaseRecordKeys() {
  static const std::vector<std::string> keys = {"id",
                                                "invoiceNo",
                                                "invoiceDate",
                                                "timestamp",
                                                "supplierId",
                                                "supplierName",
                                                "taxableTotal",
                                                "taxTotal",
                                                "labourCharge",
                                                "transportCharge",
                                                "freightCharge",
                                                "serviceCharge",
                                                "writeOffAmount",
                                                "roundOff",
                                                "finalTotal",
                                                "paymentStatus",
                                                "paymentMethod",
                                                "cashAmount",
                                                "upiAmount",
                                                "cardAmount",
                                                "narration"};
  return keys;
}

// Takes the document by value so that the loader can move it in. The tax number is looked up by
// supplier id in the map, not read from the bill, and stays empty when the supplier is not in the
// map.
PurchaseRow purchaseRowOf(Record doc, const QHash<QString, QString>& taxNumbers) {
  PurchaseRow r;
  r.id = store::text(doc, "id");
  r.invoiceNo = store::text(doc, "invoiceNo");
  r.supplierId = store::text(doc, "supplierId");
  r.supplierName = store::text(doc, "supplierName");
  r.taxNumber = taxNumbers.value(r.supplierId);
  r.narration = store::text(doc, "narration");
  r.status = optionalText(doc, "paymentStatus");
  r.method = optionalText(doc, "paymentMethod");
  // The flag tells a missing time from a stored zero. The CSV depends on it to decide when the
  // export time should stand in.
  r.hasTimestamp = !store::isNullOrMissing(doc, "timestamp");
  r.timestamp = static_cast<std::int64_t>(store::num(doc, "timestamp"));
  if (!store::isNullOrMissing(doc, "invoiceDate"))
    r.invoiceDate = static_cast<std::int64_t>(store::num(doc, "invoiceDate"));
  r.taxable = store::num(doc, "taxableTotal");
  r.tax = store::num(doc, "taxTotal");
  r.labour = store::num(doc, "labourCharge");
  r.transport = store::num(doc, "transportCharge");
  r.freight = store::num(doc, "freightCharge");
  r.service = store::num(doc, "serviceCharge");
  r.writeOff = store::num(doc, "writeOffAmount");
  r.roundOff = store::num(doc, "roundOff");
  r.finalTotal = store::num(doc, "finalTotal");
  r.cash = store::num(doc, "cashAmount");
  r.upi = store::num(doc, "upiAmount");
  r.card = store::num(doc, "cardAmount");
  // The newline keeps the fields apart, so a one-line search term cannot match across two of them:
  // supplier "ab" followed by invoice "cd" is not found by "bc". Lower-casing here pairs with the
  // lower-cased term in applyFilters.
  r.searchText =
      QStringList{r.id.toLower(), r.supplierName.toLower(), r.invoiceNo.toLower(), r.taxNumber.toLower()}
          .join(QLatin1Char('\n'));
  // The move comes last because the reads above still need the document. rowCells and the CSV go
  // back to it to tell missing keys from empty ones.
  r.doc = std::move(doc);
  return r;
}

// Reads bills and suppliers once each and joins them through a hash, so no supplier query is made
// per bill. Either read failing raises before any row is built.
std::vector<PurchaseRow> loadPurchaseRecords() {
  store::Purchase::ensureTable();
  store::Supplier::ensureTable();
  RecordList docs = recordsValueOrRaise(store::Purchase::selectKeysChecked(purchaseRecordKeys()));
  const RecordList suppliers = recordsValueOrRaise(store::Supplier::selectKeysChecked({"id", "gstNo"}));
  QHash<QString, QString> taxNumbers;
  for (const Record& s : suppliers)
    if (!store::isNullOrMissing(s, "id")) taxNumbers.insert(store::text(s, "id"), store::text(s, "gstNo"));
  std::vector<PurchaseRow> rows;
  rows.reserve(docs.size());
  for (Record& d : docs) rows.push_back(purchaseRowOf(std::move(d), taxNumbers));
  // Rows without a time carry 0 and so come after those with a normal date. Being stable, the sort
  // leaves bills of the same millisecond in the order the store returned them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PurchaseRow& a, const PurchaseRow& b) { return a.timestamp > b.timestamp; });
  return rows;
}

// Rounds up by adding one less than the page size: 100 rows give 199 / 100 = 1 page, 101 rows give
// 200 / 100 = 2. An empty list still counts as one page, so a pager has a page to stand on.
int RecordsView::pages() const {
  return std::max<int>(1, static_cast<int>((shown.size() + kRowsPerPage - 1) / kRowsPerPage));
}

// Each test drops a row with continue, so a row that reaches the bottom has passed them all and is
// counted in the summary at once. The totals therefore cover the whole filtered list, not one page
// of it.
RecordsView applyFilters(const std::vector<PurchaseRow>& rows, const RecordFilters& f) {
  RecordsView view;
  const QString term = f.search.trimmed().toLower();
  const bool allStatus = f.status == QLatin1String(kAll), allMethods = f.method == QLatin1String(kAll);
  const bool upi = f.method == QLatin1String("UPI");
  const QDate day = f.dates.start.date();
  // The end is moved on by 86,400,000 ms, which is 24 hours, so that an end given as the start of
  // a day takes in the bills entered during that day. Only the range mode uses these two bounds;
  // the single day mode compares calendar dates with the start.
  const std::int64_t from = f.dates.start.toMSecsSinceEpoch(),
                     to = f.dates.end.toMSecsSinceEpoch() + 86'400'000;
  PurchaseSummary& s = view.summary;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PurchaseRow& r = rows[i];
    if (f.dates.mode == RecordDates::Mode::singleDay &&
        QDateTime::fromMSecsSinceEpoch(r.timestamp).date() != day)
      continue;
    if (f.dates.mode == RecordDates::Mode::range && (r.timestamp < from || r.timestamp > to)) continue;
    if (!term.isEmpty() && !r.searchText.contains(term)) continue;
    if (!allStatus && r.status != f.status) continue;
    if (!allMethods) {
      const QString m = r.method.value_or(QString());
      // The "UPI" choice also takes bills stored as "Transfer" or "Bank Transfer"; other choices
      // need the exact text. Testing r.method first matters because m is empty for a missing
      // method and would otherwise equal an empty filter.
      const bool passes = upi ? (r.method && (m == QLatin1String("UPI") || m == QLatin1String("Transfer") ||
                                              m == QLatin1String("Bank Transfer")))
                              : (r.method && m == f.method);
      if (!passes) continue;
    }
    view.shown.push_back(static_cast<int>(i));
    ++s.invoices;
    s.taxable += r.taxable;
    s.tax += r.tax;
    s.labour += r.labour;
    s.transport += r.transport;
    s.freight += r.freight;
    s.service += r.service;
    s.writeOff += r.writeOff;
    s.roundOff += r.roundOff;
    s.grand += r.finalTotal;
    // The grand total takes every listed bill, while this split goes by the stored status. A Paid
    // bill of 100 and a Credit bill of 50 give grand 150, paid 100 and credit 50. A bill with
    // another status or none adds to neither side, and its cash, UPI and card amounts are not
    // summed.
    if (r.status == QStringLiteral("Paid")) {
      s.paid += r.finalTotal;
      s.cash += r.cash;
      s.upi += r.upi;
      s.card += r.card;
    } else if (r.status == QStringLiteral("Credit")) {
      s.credit += r.finalTotal;
    }
  }
  // The rows come newest first; the oldest first is the same order turned.
  const auto newer = [&](int a, int b) { return rows[a].timestamp > rows[b].timestamp; };
  // Swapping the comparator's arguments, instead of reversing the list, lets the stable sort keep
  // bills of equal time in their incoming order in both directions.
  if (f.ascending)
    std::stable_sort(view.shown.begin(), view.shown.end(), [&](int a, int b) { return newer(b, a); });
  else
    std::stable_sort(view.shown.begin(), view.shown.end(), newer);
  return view;
}

// Headings, columnWidths and rowCells are matched by position alone, so a column added, moved or
// removed here must change in all three. The last heading has no text in rowCells.
QStringList tableHeadings(const QString& taxName) {
  return {ui::translate(QStringLiteral("S.No")),
          ui::translate(QStringLiteral("Entry Date")),
          ui::translate(QStringLiteral("Bill No.")),
          ui::translate(QStringLiteral("Inv Date")),
          ui::translate(QStringLiteral("Supplier Inv.")),
          ui::translate(QStringLiteral("Supplier")),
          taxName + QStringLiteral(" No."),
          ui::translate(QStringLiteral("Taxable Amt")),
          taxName + QStringLiteral(" Amt"),
          ui::translate(QStringLiteral("Labour")),
          ui::translate(QStringLiteral("Transport")),
          ui::translate(QStringLiteral("Freight")),
          ui::translate(QStringLiteral("Service Chg.")),
          ui::translate(QStringLiteral("WriteOff")),
          ui::translate(QStringLiteral("RoundOff")),
          ui::translate(QStringLiteral("Final Total")),
          ui::translate(QStringLiteral("Status")),
          ui::translate(QStringLiteral("Method")),
          ui::translate(QStringLiteral("Cash")),
          ui::translate(QStringLiteral("Bank Transfer")),
          ui::translate(QStringLiteral("Card")),
          ui::translate(QStringLiteral("Actions"))};
}

// One width for each heading, in the same order: the sixth, 150, belongs to the supplier column.
const std::vector<int>& columnWidths() {
  static const std::vector<int> widths = {60,  160, 150, 120, 120, 150, 140, 110, 100, 100, 110,
                                          100, 110, 100, 100, 120, 100, 100, 100, 100, 100, 100};
  return widths;
}

// The position is the caller's running number and is printed as given. Cells that fall back to a
// placeholder look into r.doc, since the row's own strings are empty both for a missing key and
// for a stored empty one.
QStringList rowCells(const PurchaseRow& r, int position, const QString& cur) {
  const auto money = [&](double v) { return cur + core::fixed2(v); };
  // Zero and negative amounts both show as a dash. Round-off does not use this helper because it
  // may be negative: -0.40 has to be shown, and only an exact zero becomes a dash.
  const auto above0 = [&](double v) { return v > 0 ? money(v) : QStringLiteral("-"); };
  return {QString::number(position),
          when(r.timestamp, "dd MMM yyyy, hh:mm a"),
          store::isNullOrMissing(r.doc, "id") ? QStringLiteral("N/A") : r.id,
          when(r.invoiceDate.value_or(r.timestamp), "dd MMM yyyy"),
          orDash(optionalText(r.doc, "invoiceNo")),
          r.supplierName.isEmpty() && store::isNullOrMissing(r.doc, "supplierName")
              ? ui::translate(QStringLiteral("Unknown"))
              : r.supplierName,
          r.taxNumber.trimmed().isEmpty() ? QStringLiteral("-") : r.taxNumber,
          money(r.taxable),
          money(r.tax),
          above0(r.labour),
          above0(r.transport),
          above0(r.freight),
          above0(r.service),
          above0(r.writeOff),
          r.roundOff != 0 ? money(r.roundOff) : QStringLiteral("-"),
          money(r.finalTotal),
          r.shownStatus(),
          r.method ? ui::translate(*r.method) : QStringLiteral("-"),
          above0(r.cash),
          above0(r.upi),
          above0(r.card)};
}

// Writes the rows in the order of `shown`, which must hold valid positions into `rows`, as
// applyFilters gives them. Text goes through core::quotedCell and numbers through
// core::shortestText, so the amounts on the lines are not cut to two decimals as they are in the
// table.
QString purchaseRecordsCsv(const std::vector<PurchaseRow>& rows, const std::vector<int>& shown,
                           const QString& taxName, std::int64_t nowMillis) {
  const QStringList headers = {QStringLiteral("S.No"),
                               QStringLiteral("Entry Date"),
                               QStringLiteral("Internal Bill No."),
                               QStringLiteral("Supplier Inv Date"),
                               QStringLiteral("Supplier Inv No."),
                               QStringLiteral("Supplier Name"),
                               QStringLiteral("Supplier ") + taxName + QStringLiteral(" No."),
                               QStringLiteral("Taxable Amt"),
                               taxName + QStringLiteral(" Amt"),
                               QStringLiteral("Labour"),
                               QStringLiteral("Transport"),
                               QStringLiteral("Freight"),
                               QStringLiteral("Service Charge"),
                               QStringLiteral("Write-off"),
                               QStringLiteral("Round Off"),
                               QStringLiteral("Final Total"),
                               QStringLiteral("Status"),
                               QStringLiteral("Method"),
                               QStringLiteral("Cash"),
                               ui::translate(QStringLiteral("Bank Transfer")),
                               ui::translate(QStringLiteral("Card")),
                               QStringLiteral("Narration")};
  QString out;
  QStringList cells;
  for (const QString& h : headers) cells << core::headerCell(h);
  out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
  double sums[12] = {};
  int n = 0;
  for (int at : shown) {
    const PurchaseRow& r = rows[static_cast<std::size_t>(at)];
    // This stamp also replaces a missing invoice date further down, so a bill with neither date
    // shows the export time in both columns.
    const std::int64_t stamp = r.hasTimestamp ? r.timestamp : nowMillis;
    // The order here is the column order, with a gap after the ninth amount where status and
    // method stand. The loops over 0 to 8 and 9 to 11 here and in the TOTAL line rely on it.
    const double amounts[12] = {r.taxable,  r.tax,      r.labour,     r.transport, r.freight, r.service,
                                r.writeOff, r.roundOff, r.finalTotal, r.cash,      r.upi,     r.card};
    for (int i = 0; i < 12; ++i) sums[i] += amounts[i];
    cells.clear();
    cells << QString::number(++n) << core::quotedCell(when(stamp, "dd MMM yyyy hh:mm a"))
          << core::quotedCell(store::isNullOrMissing(r.doc, "id") ? QStringLiteral("N/A") : r.id)
          << core::quotedCell(when(r.invoiceDate.value_or(stamp), "dd MMM yyyy"))
          << core::quotedCell(orDash(optionalText(r.doc, "invoiceNo")))
          << core::quotedCell(store::isNullOrMissing(r.doc, "supplierName") ? QStringLiteral("Unknown")
                                                                            : r.supplierName)
          << core::quotedCell(r.taxNumber.trimmed().isEmpty() ? QStringLiteral("-") : r.taxNumber);
    for (int i = 0; i < 9; ++i) cells << core::shortestText(amounts[i]);
    cells << core::quotedCell(r.shownStatus())
          << core::quotedCell(ui::translate(r.method ? *r.method : QStringLiteral("-")));
    for (int i = 9; i < 12; ++i) cells << core::shortestText(amounts[i]);
    cells << core::quotedCell(orDash(optionalText(r.doc, "narration")));
    out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
  }
  // The TOTAL line has the same 22 cells as the header, most of them empty. Amounts 0 to 8 land in
  // cells 7 to 15, cells 16 and 17 (status and method) stay blank, and amounts 9 to 11 land in
  // cells 18 to 20. Sum 8, the final total, is thus in cell 15.
  cells = QStringList(22, QString());
  cells[5] = QStringLiteral("TOTAL");
  for (int i = 0; i < 9; ++i) cells[7 + i] = core::fixed2(sums[i]);
  for (int i = 9; i < 12; ++i) cells[18 + (i - 9)] = core::fixed2(sums[i]);
  out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
  return out;
}

QString csvFileName(std::int64_t nowMillis) {
  return QStringLiteral("Purchase_Records_") + QString::number(nowMillis) + QStringLiteral(".csv");
}

// The folder must already exist, because its canonical path is empty otherwise and the call raises
// before a file is opened.
QString writeCsv(const QString& text, const QString& fileName, const QString& folder) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) throw std::runtime_error("the temporary folder cannot be found");
  // Cleaning the path resolves ".." before the parent is compared with the root. With root /tmp/x,
  // the name "../a.csv" becomes /tmp/a.csv, whose parent is /tmp, and is refused. A name that
  // points into a subfolder is refused by the same test.
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + fileName);
  if (QFileInfo(path).absolutePath() != root)
    throw std::runtime_error("the file would leave the temporary folder");
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  // The three steps run in this order and stop at the first failure. QSaveFile writes to a
  // temporary file and puts it in place at commit, so a failed write leaves an earlier file of
  // that name as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("the file could not be written: " + file.errorString().toStdString());
  return path;
}

// ---------------------------------------------------------------- deletion

bool isEntryOfPurchase(const Record& entry, const QString& billId) {
  if (billId.isEmpty() || store::isNullOrMissing(entry, "ref")) return false;
  return customers::splitLedgerRef(store::text(entry, "ref")).reference == billId;
}

namespace {

// Marks a refusal that has a reason key. It derives from runtime_error, so its catch must stand
// before the one for std::exception, or the reason would be lost.
struct DeleteRefused : std::runtime_error {
  explicit DeleteRefused(const char* reason) : std::runtime_error(reason) {}
};

}  // namespace

// Reports failure through the outcome and not by throwing. The kind starts as Failed and turns to
// Done after the commit, so each early exit already reads as a failure.
DeleteOutcome deletePurchase(const QString& id, const QString& nowIso) {
  DeleteOutcome out;
  try {
    store::Purchase::ensureTable();
    store::Product::ensureTable();
    store::Invstock::ensureTable();
    store::Supplier::ensureTable();
    store::Transaction tx;
    // The bill as stored now, not as it was listed.
    const std::optional<Record> bill = recordsValueOrRaise(store::Purchase::getChecked(id));
    if (!bill) throw DeleteRefused(kBillGone);
    const QString billId = store::text(*bill, "id");
    const Record* items = store::find(*bill, "items");
    // Missing or null items mean there is no stock to reverse, and the deletion goes on. Any other
    // shape raises, since deleting the bill would then leave its stock in place.
    if (items && !items->is_array() && !items->is_null())
      throw std::runtime_error("the bill's lines cannot be read");
    if (items && items->is_array())
      for (const Record& line : *items) {
        if (store::text(line, "itemType") != QLatin1String("Inventory") || store::isNullOrMissing(line, "id"))
          continue;
        const QString productId = store::text(line, "id");
        // The product is read afresh for each line, so two lines of one product add up: 10 in
        // stock less 2 and then less 3 ends at 5. A product that no longer exists is skipped
        // without a journal row, and the bill can still be deleted.
        const std::optional<Record> product = recordsValueOrRaise(store::Product::getChecked(productId));
        if (!product) continue;
        // Must follow the same rule as savePurchase, baseQty if the line has that key and qty
        // otherwise, so that what is taken off equals what was added.
        const double base =
            store::find(line, "baseQty") ? store::num(line, "baseQty") : store::num(line, "qty");
        if (!recordsValueOrRaise(store::Product::patchChecked(
                productId, Record{{"quantity", store::num(*product, "quantity") - base}})))
          throw std::runtime_error("the product " + productId.toStdString() + " was not updated");
        Record row = store::Invstock::makeRow(productId, store::text(line, "name"), 0.0, base,
                                              store::Invstock::purchaseDeletedNarration(billId), nowIso);
        if (!recordsValueOrRaise(store::Invstock::addChecked(row)))
          throw std::runtime_error("the stock journal row was not stored");
      }
    core::crashPoint(kCrashInsidePurchaseDelete);

    const QString supplierId = store::text(*bill, "supplierId");
    // A bill without a supplier, or whose supplier has been deleted, skips this block and is still
    // removed.
    if (!supplierId.isEmpty()) {
      const std::optional<Record> supplier = recordsValueOrRaise(store::Supplier::getChecked(supplierId));
      if (supplier) {
        std::optional<Record> ledger = customers::ledgerOf(*supplier);
        // The patch below replaces the whole transactions list, so going on without a readable
        // ledger would overwrite it.
        if (!ledger) throw std::runtime_error("the supplier's ledger cannot be read");
        Record kept = Record::array();
        for (const Record& e : *ledger)
          if (!isEntryOfPurchase(e, billId)) kept.push_back(e);
        const double paid = store::num(*bill, "cashAmount") + store::num(*bill, "upiAmount") +
                            store::num(*bill, "cardAmount");
        // Both totals stop at zero: a credit of 500 less a bill of 600 is stored as 0, not -100.
        // An unpaid bill has zeros in its three payment parts, as purchaseDocument writes them,
        // and so takes nothing off the debit.
        const Record keys = {{"credit", std::max(0.0, customers::amountOf(*supplier, "credit") -
                                                          store::num(*bill, "finalTotal"))},
                             {"debit", std::max(0.0, customers::amountOf(*supplier, "debit") - paid)},
                             {"transactions", std::move(kept)}};
        if (!recordsValueOrRaise(store::Supplier::patchChecked(supplierId, keys)))
          throw std::runtime_error("the supplier was not updated");
      }
    }
    // If nothing was removed the bill is already gone, and the refusal discards the stock and
    // ledger changes made above with the rest of the transaction.
    if (!recordsValueOrRaise(store::Purchase::removeChecked(id))) throw DeleteRefused(kBillGone);
    tx.commit();
    out.kind = DeleteOutcome::Kind::Done;
  } catch (const DeleteRefused& r) {
    out.reason = QString::fromUtf8(r.what());
    out.error = out.reason;
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
    out.problem = store::problemOf(e);
    qWarning().noquote() << "SQLite Purchase Delete Error:" << out.error;
  }
  return out;
}

}  // namespace purchasing
