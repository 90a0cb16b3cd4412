#pragma once
// The records screen's reads of the order table, each answered in SQL with
// the screen's filters: one page of rows (keyset on the timestamp index, so
// the first rows of a range of months come as fast as today's), the count
// and total of every filtered row, the summary's figures, the rows of the
// CSV in display order a chunk at a time, and the staff names. A range is
// never held in memory whole; the rows read carry the listed keys only.
//
// The other devices' rows (a few hundred at most, built from the exchange)
// stay in memory and are merged into each page by timestamp.

#include <app/records/records_rows.h>
#include <app/records/summary_overview.h>
#include <app/store/record.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace records {

// Where a walk over the filtered local rows stands: after the row with this
// compared timestamp and id. Rows without a timestamp sort as 0 and are
// walked by id after (newest first) or before (oldest first) the others.
struct LocalCursor {
  bool untimed = false;
  store::Record timestamp;  // a number; null for an untimed row
  std::string id;
};

// Where a page of the merged list starts.
struct ListPosition {
  std::optional<LocalCursor> local;  // none: the first local row
  bool localDone = false;
  std::size_t remote = 0;  // into the filtered remote rows
};

struct ListPage {
  store::RecordList rows;
  ListPosition next;
};

// Whether the device filter lets this device's rows through ("Android"
// does not).
bool localRowsShown(const Filters& filters);

// Up to `limit` local rows after `after`, in display order, with the
// listed keys and `_taxState`; each with its cursor.
struct LocalRows {
  store::RecordList rows;
  std::vector<LocalCursor> cursors;
  std::vector<double> times;  // each row's timestamp as sorted, 0 when untimed
};
LocalRows readLocalRows(const Filters& filters, const std::optional<LocalCursor>& after, int limit);

// The page of `limit` rows from `from`: local rows read as above, merged
// with `remote` (the remote rows that pass, in display order).
ListPage readPage(const Filters& filters, const ListPosition& from, int limit,
                  const store::RecordList& remote);

// Every row of the merged list from the start, `chunk` rows at a time.
void forEachListChunk(const Filters& filters, const store::RecordList& remote, int chunk,
                      const std::function<void(const store::RecordList&)>& take);

struct ListTotals {
  std::int64_t count = 0;
  double finalTotal = 0;
};
// Of the local rows that pass.
ListTotals readLocalTotals(const Filters& filters);

// The summary's figures of the local rows that pass, products included.
SummaryFigures readLocalFigures(const Filters& filters);
// `more` added to `into`; the products merged by name and sorted again.
void addFigures(SummaryFigures& into, const SummaryFigures& more);

// The remote rows that pass, in display order; none in credit-notes mode.
store::RecordList passingRemote(const store::RecordList& remote, const std::vector<RowKeys>& keys,
                                const Filters& filters);

// Each staff name on the orders of a mode with its newest order's time,
// through the name-and-time index.
std::vector<std::pair<QString, std::int64_t>> readWaiterUses(bool creditNotes);

// The SQL of the reads, to check their plans name the indexes.
std::string localRowsSql(const Filters& filters, bool untimed, bool after);
std::string localTotalsSql(const Filters& filters);
// The plan of one of them for `filters` (its search function registered).
std::string queryPlan(const Filters& filters, const std::string& sql);
std::string waiterNamesSql();
std::string waiterNewestSql(bool creditNotes);

}  // namespace records
