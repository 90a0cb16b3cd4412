#pragma once
// The rows of the sales records screen and what is worked out of them: the
// read-only rows made from the paid invoices other devices of the store sent
// through the invoice exchange, the filters, the sort and the pages. Plain
// functions over records, so the screen, the CSV export and the summary
// read a row the same way.

#include <app/store/record.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace records {

// This device's identity in the invoice exchange.
inline const QString kThisDeviceOrigin = QStringLiteral("retail-windows-01");

// The device filter's values, in the order the screen offers them.
namespace scope {
inline const QString kAll = QStringLiteral("All devices");
inline const QString kThis = QStringLiteral("This device");
inline const QString kWindows = QStringLiteral("Windows");
inline const QString kAndroid = QStringLiteral("Android");
}  // namespace scope
QStringList deviceScopes();

// Keys the listed local rows keep (the screen's cells, the CSV, the
// filters); never `cart`, the bulk of an order: a reprint or preview reads
// the whole order again by id, and the tax series worked out of the lines is
// read beside the keys as `_taxState`.
const std::vector<std::string>& loadedKeys();
inline constexpr const char* kTaxStateKey = "_taxState";

// A row made from another device's invoice (`_frRemoteSnapshot` true).
bool isRemote(const store::Record& row);
// "Windows", "Android" or "Local": the family of the sending device; every
// local row is "Windows".
QString deviceName(const store::Record& row);
// The row's saved `taxSeries` text, else "Tax" or "No Tax" worked out of its
// amounts or its lines' removed tax (for a listed row, read with it as
// `_taxState`).
QString savedTaxState(const store::Record& row);
// The row's `timestamp`; 0 when missing. Throws when it is present but not
// a whole number.
std::int64_t timestampOf(const store::Record& row);

// The payment parts shown in the cash, transfer and card columns: the
// recorded parts, or for a paid bill without parts its final total under
// the one column its method names.
struct PaymentParts {
  double cash = 0, transfer = 0, card = 0;
};
PaymentParts paymentParts(const store::Record& row);

// The local rows of a mode: invoices neither cancelled nor credit notes, or
// only the credit notes. Lines of `cart` keep only what the records read.
store::RecordList keepMode(store::RecordList rows, bool creditNotes);

// The remote rows made from the exchange's received list.
struct RemoteRows {
  store::RecordList rows;
  bool available = true;  // false: a bad amount dropped every remote row
  std::string json;       // the whole list read, skipped entries included
};
RemoteRows remoteRows(const store::RecordList& received);

struct Filters {
  bool creditNotes = false;
  QString deviceScope = scope::kThis;
  std::optional<QDate> fromDate;  // none: no date filter
  std::optional<QDate> toDate;    // none: the single day fromDate
  QString search;
  QString status = QStringLiteral("All");
  QString method = QStringLiteral("All");
  QString waiter = QStringLiteral("All");
  QString tax = QStringLiteral("All");
  bool oldestFirst = false;
  bool operator==(const Filters&) const = default;
};
// The microsecond bounds (both included) of the rows the date filter can
// pass; none when it is off.
std::optional<std::pair<std::int64_t, std::int64_t>> loadBounds(const Filters& filters);
bool passes(const store::Record& row, const Filters& filters);

// What the filters compare of one row, worked out once per load so that a
// keystroke compares these and not the documents.
struct RowKeys {
  std::int64_t timestamp = 0;
  qint64 day = 0;    // the local calendar day of the timestamp (Julian day)
  QString haystack;  // id, customer name and phone, lower-cased, "\n" apart
  bool remote = false;
  QString device, status, method, waiter, tax;
  double cash = 0, upi = 0, card = 0;
};
// Throws on a row whose timestamp is present but not a whole number.
std::vector<RowKeys> rowKeys(const store::RecordList& rows);
// The positions of the rows that pass, in display order.
std::vector<int> passingRows(const std::vector<RowKeys>& keys, const Filters& filters);
// The rows that pass, sorted by timestamp.
store::RecordList applyFilters(const store::RecordList& rows, const Filters& filters);
// Newest first by timestamp, stable.
void sortNewestFirst(store::RecordList& rows);

// "All", then each waiter name (trimmed, non-empty, once) in order of its
// newest use. `named` holds (name, newest timestamp) pairs from several
// sources; the same name keeps its newest time.
QStringList waiterOptions(std::vector<std::pair<QString, std::int64_t>> named);

inline constexpr int kPageSize = 100;
int pageCount(int rows);
// The positions [first, last) of page `page` (from 1).
std::pair<int, int> pageSlice(int rows, int page);

}  // namespace records
