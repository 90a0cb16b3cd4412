#pragma once
// The date filter of a list screen: no filter, one day, or a range of days,
// chosen through the "Filter by Date" sheet (or a screen's own menu) and the
// day pickers of date_pickers.h. The screens differ only in a few settings
// (what the clear entry says, where the range picker starts, the last day a
// picker offers, whether a day's bounds carry its time of day, what runs
// after a choice); each screen passes its row of kDateFilterScreens.

#include <app/ui/date_pickers.h>

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <span>

class QWidget;

namespace ui {

enum class DateFilterMode { none, singleDay, range };

struct DateFilter {
  DateFilterMode mode = DateFilterMode::none;
  QDateTime startDate;  // invalid in none
  QDateTime endDate;    // invalid in none, and in singleDay unless the screen bounds whole days
  bool isSet() const { return mode != DateFilterMode::none; }
  QDate firstDay() const { return startDate.date(); }
  // The last day: the first in singleDay.
  QDate lastDay() const { return endDate.isValid() ? endDate.date() : startDate.date(); }
  bool operator==(const DateFilter&) const = default;
};

enum class DateFilterScreen {
  saleTaxReport,
  purchaseTaxReport,
  purchaseRecords,
  rawMaterialLedger,
  stockLedger,
  supplierLedger,
  workPeriodReport,
  salesRecords,
  legacyBooks,
};

struct DateFilterSettings {
  DateFilterScreen screen;
  // How the screen opens its choices.
  enum class Opener { sheet, chipMenu, rangeOnly } opener = Opener::sheet;
  // The sheet's clear entry; empty: none (the screen clears by other means).
  const char* clearLabel = "Clear Date Filter";
  // Where the range picker starts when no range is being shown.
  enum class RangeStart { currentRange, none, lastRangeElseLastWeek } rangeStart = RangeStart::currentRange;
  QDate lastDay{2101, 1, 1};
  // A day's bounds run from 00:00:00 of the first to 23:59:59 of the last
  // day, a single day setting both.
  bool wholeDayBounds = false;
  // The pickers close only through their own buttons.
  bool pickersDismissible = true;
  enum class NextStep { filterLoaded, reload, redraw, firstPage } next = NextStep::filterLoaded;

  DayBounds bounds() const { return {QDate(2000, 1, 1), lastDay}; }
};

// The rows of every screen that filters by date.
std::span<const DateFilterSettings> dateFilterScreens();
const DateFilterSettings& dateFilterSettings(DateFilterScreen screen);

// What the filter holds after each choice.
DateFilter dayChosen(const DateFilterSettings& settings, const QDate& day);
DateFilter rangeChosen(const DateFilterSettings& settings, const QDate& first, const QDate& last);
// The one-day picker's first day: the filter's first day, else today.
QDate dayPickerStart(const DateFilter& current);
// The range picker's days; none: the picker opens on today. `lastRange` is
// the range the screen last chose (the stock ledger keeps it apart).
std::optional<std::pair<QDate, QDate>> rangePickerStart(
    const DateFilterSettings& settings, const DateFilter& current,
    const std::optional<std::pair<QDate, QDate>>& lastRange, const QDateTime& now);
// The clear entry is offered: the screen has one and a filter is set.
bool clearOffered(const DateFilterSettings& settings, const DateFilter& current);

using DateFilterTexts = std::function<QString(const QString&)>;

// The pickers on `context`: the new filter, or none when cancelled.
QCoro::Task<std::optional<DateFilter>> pickFilterDay(QWidget* context, const DateFilterSettings& settings,
                                                     DateFilter current, QString title);
QCoro::Task<std::optional<DateFilter>> pickFilterRange(
    QWidget* context, const DateFilterSettings& settings, DateFilter current, QString title,
    std::optional<std::pair<QDate, QDate>> lastRange = std::nullopt);
// The "Filter by Date" sheet, its entry and then its picker: the new filter,
// or none when the sheet or the picker was dismissed. `texts` looks up its
// labels (the shared translation when empty).
QCoro::Task<std::optional<DateFilter>> showDateFilterSheet(QWidget* context,
                                                           const DateFilterSettings& settings,
                                                           DateFilter current, DateFilterTexts texts = {});

}  // namespace ui
