#pragma once
// Moving the whole catalogue, categories and products, into and out of one
// workbook: the sheets the export writes, and the import that adds what the
// catalogue does not hold yet (it never changes or deletes a stored record).
//
// Both work on the calling thread and call the store once per record: the
// screen runs them off the UI thread. Rows are stored one at a time, never
// in one transaction, so an import that stops part-way keeps what it stored.
// Each row's commit is relaxed (it survives the program being killed, not
// a power cut) and the import ends with one flush that puts them all on
// the disk: thousands of rows, one disk flush. A sale committed meanwhile
// keeps its full durability (app/store/relaxed_commit.h).

#include <app/catalog/workbook.h>
#include <app/core/failure.h>
#include <app/store/record.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace catalog {

// The screen's own text table (English key -> its text in the current
// language), with each "@name" replaced by its value, in the order given.
QString exchangeText(const QString& english, const std::vector<std::pair<QString, QString>>& values = {});

// Lower case, every character other than a-z and 0-9 removed.
QString normaliseHeader(const QString& text);
// Trimmed, runs of white space as one blank, lower case.
QString normaliseName(const QString& text);
// The trimmed text of column `column` (from 1) of the row; "" beyond it.
QString cellText(const QStringList& row, int column);
// Commas removed, then a decimal number (sign, fraction, exponent); none
// when it does not parse or is not finite.
std::optional<double> cellNumber(const QString& text);

// The two sheets of an export, "Categories" first.
std::vector<SheetOut> exportSheets(const store::RecordList& categories, const store::RecordList& products);

// A row that failed: its sheet ("Categories" or "Items"), its row number
// (the header is row 1) and why, in the current language.
struct RowFailure {
  QString sheet;
  int row = 0;
  QString reason;
};

struct ImportCounts {
  int created = 0, catSkipped = 0, items = 0, itemSkipped = 0, missing = 0, failed = 0;
  std::vector<RowFailure> failures;  // in row order, categories first
};

// Called on the importing thread as rows are read: rows done of the data
// rows of the Categories and Items sheets.
using ImportProgress = std::function<void(int done, int total)>;

// The failures that end a whole import, shown with their kind
// (ui::failureText): a workbook without its Categories sheet, a Variants
// sheet that cannot be read.
class ImportError : public core::Failure {
 public:
  using core::Failure::Failure;
};

// A crash test's point: an item row has just been committed.
inline constexpr const char* kCrashAfterImportedItem = "catalogue import: an item row committed";

// Imports a workbook read by readWorkbook. A picture path is kept only when
// it resolves inside `imagesFolder` to a file that exists; otherwise ""
// is stored. A row with a price, cost or discount below 0 fails with its
// reason. Throws ImportError (no Categories sheet, a required column
// missing — before anything is stored —, a bad Variants sheet) and the
// store's failure to read the catalogue at the start.
ImportCounts importWorkbook(const WorkbookData& workbook, const QString& imagesFolder,
                            const ImportProgress& progress = {});

// The picture rule above, on its own.
QString keptImagePath(const QString& path, const QString& imagesFolder);

// The finishing toast's text for the counts.
QString importSummary(const ImportCounts& counts);
// One failure as the user reads it: "Items row 5: …".
QString failureLine(const RowFailure& failure);
// The closing toast: the summary, then the first `shown` failures.
QString importToast(const ImportCounts& counts, int shown = 3);
// The whole list of failures, one line each, for a text file.
QString failureList(const ImportCounts& counts);

}  // namespace catalog
