#pragma once
// The work-period report's figures, summed where the orders are stored: no
// period's orders are decoded for them. A closed period's come from its
// snapshot (json_each over the stored list), once per id, since a closed
// snapshot never changes; a live period's from the orders table through the
// workPeriodId and timestamp indexes, with WorkPeriod::includes's
// membership rule in SQL. Every amount is read by the store's one number
// rule, so they agree with printing::workPeriodFigures over
// WorkPeriod::report, the closing receipt's own count.
//
//   WorkPeriodFigureCache closed;
//   std::vector<WorkPeriodReportRow> rows = loadWorkPeriodReport(closed);
//   auto sold = workPeriodProductSales(rows);  // when the summary opens

#include <app/printing/summary_receipt.h>
#include <app/store/record.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace reports {

// One period as the report lists it, with its figures. The money received
// (cash, card, transfer) counts every order of the period, as the closing
// receipt counts it: a paid split with a credit part is stored "Credit",
// yet its cash is in the drawer.
struct WorkPeriodReportRow {
  QString id;
  std::int64_t startedAt = 0;           // microseconds since the epoch
  std::optional<std::int64_t> endedAt;  // none while live
  QString accountName;
  printing::WorkPeriodFigures figures;
  bool isLive() const { return !endedAt; }
};

// Closed periods' figures by id, kept from one load to the next. Loads run
// on workers, so every call takes the lock.
class WorkPeriodFigureCache {
 public:
  std::optional<printing::WorkPeriodFigures> find(const QString& id) const;
  void keep(const QString& id, const printing::WorkPeriodFigures& figures);
  int size() const;

 private:
  mutable std::mutex lock_;
  QHash<QString, printing::WorkPeriodFigures> figures_;
};

// The figures of one period map (as WorkPeriod::list gives it). Throws on a
// database error and on a closed period whose snapshot is missing or not a
// JSON list.
printing::WorkPeriodFigures workPeriodFiguresOf(const store::Record& period);

// Every period, newest start first, with its figures; closed ones from the
// cache when it holds them. Throws as workPeriodFiguresOf does.
std::vector<WorkPeriodReportRow> loadWorkPeriodReport(WorkPeriodFigureCache& closed);

// One paid cart line as stored: its name as text, its quantity and price by
// the number rule.
struct WorkPeriodSoldLine {
  QString name;
  double quantity = 0;
  double price = 0;
};

// A product's paid sales: the trimmed name as first met, the summed
// quantity and price times quantity (no discounts, tax or rounding).
struct WorkPeriodProductSale {
  QString name;
  double quantity = 0;
  double amount = 0;
  bool operator==(const WorkPeriodProductSale&) const = default;
};

// The lines grouped by their trimmed, lower-cased name; a line without a
// name, with a quantity not above 0 or a price that is not finite is left
// out. Largest amount first; equal amounts keep the order first met.
std::vector<WorkPeriodProductSale> groupWorkPeriodSales(const std::vector<WorkPeriodSoldLine>& lines);

// The map cart lines of the periods' orders whose payment status, as text
// and lower-cased, is "paid", credit notes left out; in the periods' order,
// each period's orders in its report's order. Throws on a database error.
std::vector<WorkPeriodSoldLine> workPeriodSoldLines(const std::vector<WorkPeriodReportRow>& periods);

inline std::vector<WorkPeriodProductSale> workPeriodProductSales(
    const std::vector<WorkPeriodReportRow>& periods) {
  return groupWorkPeriodSales(workPeriodSoldLines(periods));
}

}  // namespace reports
