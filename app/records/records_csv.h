#pragma once
// The CSV export of the records listed: one line per bill in display order
// and a closing totals line, 17 columns, UTF-8 without a byte-order mark,
// lines ended by a line feed.

#include <app/core/spreadsheet_text.h>
#include <app/store/record.h>

#include <QString>

namespace records {

struct CsvOptions {
  bool creditNotes = false;
  QString deviceScope;         // the device filter; the totals label names it
  QString taxName;             // the company's tax name as typed
  QString transferHeader;      // "Bank Transfer" in the interface language
  QString cardHeader;          // "Card" in the interface language
  std::int64_t nowMicros = 0;  // the date of a row without a timestamp
};

// The tax name trimmed, "Tax" when empty.
QString taxLabel(const QString& taxName);
// The cells are the shared ones of every export.
using core::headerCell;
using core::quotedCell;

QString csvHeader(const CsvOptions& options);

// The file a part at a time, so the rows can be read and written in chunks:
// the header line, the lines of each chunk in turn (numbered on), then the
// totals line. Throws when a row's timestamp is present but not a whole
// number, or its customer name, phone or payment status is present but not
// text.
class CsvWriter {
 public:
  explicit CsvWriter(CsvOptions options) : o_(std::move(options)) {}
  QByteArray header() const;
  QByteArray rows(const store::RecordList& rows);
  QByteArray totals() const;

 private:
  CsvOptions o_;
  double sums_[10] = {};  // columns 7-12, then 14-16
  int n_ = 0;
};

// The whole file at once.
QByteArray recordsCsv(const store::RecordList& rows, const CsvOptions& options);

// "Order_Records" or "Credit_Notes", "_", the time in milliseconds, ".csv".
QString csvFileName(bool creditNotes, std::int64_t nowMs);

}  // namespace records
