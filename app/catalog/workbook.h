#pragma once
// The .xlsx container of the catalogue exchange: a writer on libxlsxwriter
// and a reader of our own on libzip and QXmlStreamReader (QuaZip and
// libxlsxwriter's bundled minizip clash in one process).
//
// The reader gives every sheet, in workbook order (the sheet list of
// workbook.xml, each part found through the workbook's relationships), as
// rows of cell texts. Cells stand where their reference puts them, so an
// empty cell or row between others stays an empty text or an empty row.
// Shared strings (rich text runs joined, phonetic runs left out), inline
// strings, formula results and booleans ("true"/"false") come as text;
// numbers come as the text the file holds ("15", "12.5", "1E-3"), except
// under a date or time format, where they come as the spreadsheet shows
// them: "2024-03-01", "2024-03-01 14:30" or "14:30" (1900 and 1904 day
// counts both).
//
// Both sides throw WorkbookError with a reason in plain words, and
// core::Failure when the crypto_zip module that holds both libraries
// (app/platform/xlsx_functions.h) cannot be loaded.

#include <app/store/record.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace catalog {

class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SheetData {
  QString name;
  // rows[0] is row 1; a row holds the texts of columns 1.. up to its last
  // cell.
  std::vector<QStringList> rows;
};

struct WorkbookData {
  std::vector<SheetData> sheets;
};

// One sheet to write: each row's cells from column A. A number is written as
// a numeric cell, a boolean as a boolean cell, null as an empty cell and any
// other value as a text cell holding store::textOf of it, passed through
// core::spreadsheetSafeText.
struct SheetOut {
  QString name;
  std::vector<std::vector<store::Record>> rows;
};

// The workbook's bytes, the sheets in the order given. The writer works on
// a file: it writes a temporary one and reads it back. Throws on a writer
// failure.
QByteArray writeWorkbook(const std::vector<SheetOut>& sheets);

// Reads a workbook. Parts larger than kMaxPartBytes unpacked, archives of
// more than kMaxParts entries, sheets of more than kMaxSheetRows rows and
// cells of more than kMaxCellChars characters (more than a spreadsheet
// program can hold) are refused, so a reading stays well under 300 MB.
WorkbookData readWorkbook(const QByteArray& bytes);
inline constexpr qint64 kMaxPartBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxParts = 10000;
inline constexpr int kMaxSheetRows = 100001;  // the header and 100,000 rows
inline constexpr int kMaxCellChars = 32767;

}  // namespace catalog
