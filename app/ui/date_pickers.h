#pragma once
// The day and day-range pickers of the pages that filter by date (the
// records, the customer ledger, the expenses): a calendar dialog over the
// page, English month names, a range of allowed days. Each completes with
// the chosen day(s), or none when the dialog is cancelled.

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace ui {

struct DayBounds {
  QDate first{2000, 1, 1};
  QDate last{2101, 1, 1};
  // Escape closes the picker; off, only its own buttons do.
  bool dismissible = true;
};

// `initial` invalid: today.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial,
                                          DayBounds bounds = {});
// The two days in order (a later first day and an earlier last day swap).
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDayRange(QWidget* context, QString title, QDate first,
                                                                 QDate last, DayBounds bounds = {});

}  // namespace ui
