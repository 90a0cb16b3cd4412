#pragma once
// The raw-material ledger: kitchen raw materials bought on purchase bills
// (inward) and used by production records (outward) within a date window,
// narrowed by item and by particular, totalled, and written as a landscape
// A4 PDF.
//
// The window is read as a range of milliseconds over the purchases' time
// index, and only the bills' "Raw Material (Kitchen)" lines are read out in
// SQL; the productions, which nothing in the program writes, are few and
// read whole.

#include <app/store/record.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reports {

inline constexpr const char* kRawMaterialItemType = "Raw Material (Kitchen)";

// The date window: no start is every moment; a start alone is that day; both
// are a range whose bounds open after 23:59:59 of the day before the first
// day and close at 00:00:00 of the day after the last.
struct RawMaterialWindow {
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  bool passes(std::int64_t ms) const;
};

struct RawMaterialRow {
  std::int64_t timestamp = 0;  // ms; a purchase's as stored (0 when missing)
  std::int64_t momentMs = 0;   // the row's moment (for the date cell)
  bool inward = true;
  QString refNo, particulars, itemName, unit;
  double inQty = 0, outQty = 0, rate = 0, amount = 0;
  QString type() const { return inward ? QStringLiteral("Inward") : QStringLiteral("Outward"); }
};

struct RawMaterialData {
  std::vector<RawMaterialRow> rows;  // oldest first
  QStringList itemOptions;           // "All", then the distinct item names in character order
  QStringList particularOptions;     // "All", then the distinct particulars
};

// The rows of the window. Throws (the screen logs it and keeps what it
// showed) on a failed read, on a purchase whose `timestamp` is present but
// not a whole number, and on `items` or `ingredients` that are not lists of
// maps. `nowMs` dates a production without a usable time.
RawMaterialData loadRawMaterial(const RawMaterialWindow& window, std::int64_t nowMs);
// The statement of the inward lines: the bills' items that are kitchen raw
// materials, or that the load must refuse; `windowed` adds the range of the
// time index (two bound milliseconds).
std::string rawMaterialInwardSql(bool windowed);
// The same over given productions (for the rules that read them).
void addProductionRows(RawMaterialData& data, const store::RecordList& productions,
                       const RawMaterialWindow& window, std::int64_t nowMs);
// Sorts the rows and makes the option lists.
void finishRawMaterial(RawMaterialData& data);

struct RawMaterialView {
  std::vector<int> rows;
  double totalIn = 0, totalOut = 0, purchaseValue = 0;
};
RawMaterialView filterRawMaterial(const RawMaterialData& data, const QString& item,
                                  const QString& particular);

// "5 kg", or "-" for a quantity of 0 or less.
QString rawMaterialQtyCell(double qty, const QString& unit);
// "40.00", or "-" for a rate of 0 or less.
QString rawMaterialRateCell(double rate);
// "Selected Period" text of the screen: "All Time", "05 Mar 2025", "01 Mar - 03 Mar 2025".
QString rawMaterialPeriodText(const RawMaterialWindow& window);
// The PDF's filter text: the period, then " | Item: ..." and " | Particular: ...".
QString rawMaterialFilterText(const RawMaterialWindow& window, const QString& item,
                              const QString& particular);

struct RawMaterialCompany {
  QString name, address, phone;
};
struct RawMaterialPdfTexts {
  // Already translated and filled.
  QString contact, reportDate, filters;
};
QByteArray rawMaterialPdf(const RawMaterialData& data, const RawMaterialView& view,
                          const RawMaterialCompany& company, const RawMaterialPdfTexts& texts);
// "Raw_Material_Ledger_<ms>.pdf" in `folder`; the path. Throws on failure.
QString writeRawMaterialPdf(const QByteArray& pdf, const QString& folder, std::int64_t nowMs);

}  // namespace reports
