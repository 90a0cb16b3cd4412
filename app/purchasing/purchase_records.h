#pragma once
// The purchase records: the stored bills read narrowly into compact rows
// (their search text and time made once), filtered, sorted, totalled and
// summed in one pass, the table's cells, the CSV of the listed bills, and
// the deletion that reverses a bill's stock and supplier ledger in one
// transaction.

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace purchasing {

inline constexpr int kRowsPerPage = 100;
inline constexpr const char* kAll = "All";

// The 21 keys of a purchase the records read (never its lines).
const std::vector<std::string>& purchaseRecordKeys();

struct PurchaseRow {
  store::Record doc;  // the read keys, for the voucher's id and the deletion
  QString id, invoiceNo, supplierId, supplierName, taxNumber, narration;
  std::optional<QString> status, method;
  std::int64_t timestamp = 0;  // 0 when missing
  bool hasTimestamp = false;
  std::optional<std::int64_t> invoiceDate;
  double taxable = 0, tax = 0, labour = 0, transport = 0, freight = 0, service = 0, writeOff = 0,
         roundOff = 0, finalTotal = 0, cash = 0, upi = 0, card = 0;
  QString searchText;  // id, supplier name, invoice number and the supplier's tax number, lower case
  QString shownStatus() const { return status ? *status : QStringLiteral("Unpaid"); }
};

// `taxNumbers`: supplier id to its current gstNo.
PurchaseRow purchaseRowOf(store::Record doc, const QHash<QString, QString>& taxNumbers);

// Every purchase (the read keys only) with each supplier's id and gstNo,
// newest first. Raises a store failure.
std::vector<PurchaseRow> loadPurchaseRecords();

struct RecordDates {
  enum class Mode { none, singleDay, range } mode = Mode::none;
  QDateTime start, end;
};

struct RecordFilters {
  QString search;
  RecordDates dates;
  QString status = QString::fromLatin1(kAll);
  QString method = QString::fromLatin1(kAll);
  bool ascending = false;
};

struct PurchaseSummary {
  int invoices = 0;
  double taxable = 0, tax = 0, labour = 0, transport = 0, freight = 0, service = 0, writeOff = 0,
         roundOff = 0, grand = 0, paid = 0, credit = 0, cash = 0, upi = 0, card = 0;
};

struct RecordsView {
  std::vector<int> shown;  // positions into the rows, in display order
  PurchaseSummary summary;
  int pages() const;
};

RecordsView applyFilters(const std::vector<PurchaseRow>& rows, const RecordFilters& filters);

// The table: 22 headings and widths (2,450 in all), a row's 21 texts before
// the actions.
QStringList tableHeadings(const QString& taxName);
const std::vector<int>& columnWidths();
QStringList rowCells(const PurchaseRow& row, int position, const QString& currency);

// The CSV of the listed bills: a header, a line each, the TOTAL line; LF
// endings, text cells quoted and guarded. `nowMillis` stands in for a
// missing time.
QString purchaseRecordsCsv(const std::vector<PurchaseRow>& rows, const std::vector<int>& shown,
                           const QString& taxName, std::int64_t nowMillis);
QString csvFileName(std::int64_t nowMillis);  // "Purchase_Records_<ms>.csv"
// Writes the text as UTF-8 without a BOM to `folder`/`fileName` (QSaveFile)
// and answers the path; raises when it cannot.
QString writeCsv(const QString& text, const QString& fileName, const QString& folder);

// ---------------------------------------------------------------- deletion

// An entry belongs to the bill when its reference, as the ledger reads it
// (the part before "|", or the part after when that is the mode), is the
// bill's id; an empty id owns none.
bool isEntryOfPurchase(const store::Record& entry, const QString& billId);

struct DeleteOutcome {
  enum class Kind { Done, Failed };
  Kind kind = Kind::Failed;
  QString reason;  // a reason key of ours, else empty
  QString error;   // for the log
  store::StorageProblem problem = store::StorageProblem::None;
  bool done() const { return kind == Kind::Done; }
};

inline constexpr const char* kBillGone = "the bill no longer exists.";

// The bill of `id` as stored now, reversed and deleted in one write
// transaction: each Inventory line's product lowered with its journal row,
// the supplier's totals clamped and the bill's entries removed, the bill
// deleted. `nowIso` dates the journal rows.
DeleteOutcome deletePurchase(const QString& id, const QString& nowIso);

inline constexpr const char* kCrashInsidePurchaseDelete = "purchaseDeleteAfterStock";

}  // namespace purchasing
