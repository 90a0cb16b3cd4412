/*
 * Holds the settings of each filtering screen and turns the user's choices into filter values.
 * Plain functions work out the filter and where a picker opens; the coroutines show the dialogs
 * and pass the chosen days to those functions. Nothing is remembered between calls: the caller
 * hands in the current filter and stores the one it gets back. An empty optional means that the
 * current filter stays, while a filter in mode none means that it was cleared.
 */
#include <app/ui/date_filter.h>

#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui_base/translate.h>

#include <QPointer>
#include <QPushButton>

#include <array>

namespace ui {

namespace {

using S = DateFilterSettings;

const QDate kLast2101{2101, 1, 1};
const QDate kLast2100{2100, 1, 1};

// Built at the first call and kept until the program ends, so the references and the span handed
// out stay valid. The rows are filled by position and must follow the order of the struct's
// fields. The supplier ledger alone bounds whole days and keeps its pickers from being dismissed.
const std::array<DateFilterSettings, 9>& table() {
  static const std::array<DateFilterSettings, 9> rows = {{
      {DateFilterScreen::saleTaxReport, S::Opener::sheet, "Clear Date Filter", S::RangeStart::currentRange,
       kLast2101, false, true, S::NextStep::filterLoaded},
      {DateFilterScreen::purchaseTaxReport, S::Opener::sheet, "Clear Filter", S::RangeStart::none, kLast2101,
       false, true, S::NextStep::filterLoaded},
      {DateFilterScreen::purchaseRecords, S::Opener::sheet, "Clear Filter", S::RangeStart::none, kLast2101,
       false, true, S::NextStep::filterLoaded},
      {DateFilterScreen::rawMaterialLedger, S::Opener::sheet, "Clear Date Filter (Show All)",
       S::RangeStart::currentRange, kLast2101, false, true, S::NextStep::reload},
      {DateFilterScreen::stockLedger, S::Opener::sheet, "Clear Date Filter",
       S::RangeStart::lastRangeElseLastWeek, kLast2100, false, true, S::NextStep::filterLoaded},
      {DateFilterScreen::supplierLedger, S::Opener::chipMenu, "", S::RangeStart::currentRange, kLast2100,
       true, false, S::NextStep::redraw},
      {DateFilterScreen::workPeriodReport, S::Opener::rangeOnly, "", S::RangeStart::currentRange, kLast2101,
       false, true, S::NextStep::firstPage},
      // The sales records: the sheet of the sale tax report, over the
      // orders already loaded.
      {DateFilterScreen::salesRecords, S::Opener::sheet, "Clear Date Filter", S::RangeStart::currentRange,
       kLast2101, false, true, S::NextStep::filterLoaded},
      // The older accounting books: a cleared filter shows all time, and
      // every choice computes the book again.
      {DateFilterScreen::legacyBooks, S::Opener::sheet, "Clear Date Filter (Show All)",
       S::RangeStart::currentRange, kLast2101, false, true, S::NextStep::reload},
  }};
  return rows;
}

QDateTime startOf(const QDate& day) { return QDateTime(day, QTime(0, 0, 0)); }
QDateTime lastSecondOf(const QDate& day) { return QDateTime(day, QTime(23, 59, 59)); }

}  // namespace

std::span<const DateFilterSettings> dateFilterScreens() { return table(); }

// A screen without a row gets the first one, the sale tax report's, so a new screen needs its own
// row in the table.
const DateFilterSettings& dateFilterSettings(DateFilterScreen screen) {
  for (const DateFilterSettings& s : table())
    if (s.screen == screen) return s;
  return table().front();
}

// With whole-day bounds, 5 March runs from 00:00:00 to 23:59:59. Without them endDate stays
// invalid, and lastDay() falls back to the start.
DateFilter dayChosen(const DateFilterSettings& settings, const QDate& day) {
  DateFilter f;
  f.mode = DateFilterMode::singleDay;
  f.startDate = startOf(day);
  if (settings.wholeDayBounds) f.endDate = lastSecondOf(day);
  return f;
}

DateFilter rangeChosen(const DateFilterSettings& settings, const QDate& first, const QDate& last) {
  DateFilter f;
  f.mode = DateFilterMode::range;
  // Days given in reverse are put in order: 10 May and 3 May give a filter from 3 to 10 May.
  // Without whole-day bounds its end is the midnight that begins 10 May, so it names the last day
  // and does not mark its close.
  const QDate a = first <= last ? first : last, b = first <= last ? last : first;
  f.startDate = startOf(a);
  f.endDate = settings.wholeDayBounds ? lastSecondOf(b) : startOf(b);
  return f;
}

QDate dayPickerStart(const DateFilter& current) {
  return current.isSet() ? current.firstDay() : QDate::currentDate();
}

std::optional<std::pair<QDate, QDate>> rangePickerStart(
    const DateFilterSettings& settings, const DateFilter& current,
    const std::optional<std::pair<QDate, QDate>>& lastRange, const QDateTime& now) {
  switch (settings.rangeStart) {
    case S::RangeStart::none:
      return std::nullopt;
    case S::RangeStart::currentRange:
      // A single day chosen without whole-day bounds has no end, so it gives no start range and
      // the picker opens on today. With whole-day bounds it gives the same day twice.
      if (current.isSet() && current.endDate.isValid())
        return std::make_pair(current.firstDay(), current.lastDay());
      return std::nullopt;
    case S::RangeStart::lastRangeElseLastWeek:
      if (lastRange) return lastRange;
      // Seven days back from now: on 15 June the picker opens on 8 to 15 June. The current filter
      // plays no part in this case.
      return std::make_pair(now.addSecs(-7 * 86400).date(), now.date());
  }
  return std::nullopt;
}

bool clearOffered(const DateFilterSettings& settings, const DateFilter& current) {
  // The label's first character is read without a null test, so clearLabel must point to a string
  // even where no entry is wanted.
  return settings.clearLabel[0] != '\0' && current.isSet();
}

QCoro::Task<std::optional<DateFilter>> pickFilterDay(QWidget* context, const DateFilterSettings& settings,
                                                     DateFilter current, QString title) {
  QPointer<QWidget> self(context);
  DayBounds bounds = settings.bounds();
  // bounds() fills in only the two dates, so the way the picker closes has to be copied from the
  // row separately.
  bounds.dismissible = settings.pickersDismissible;
  // The settings come by reference and may be gone once the picker closes; the copy, made before
  // the wait, lives in the coroutine.
  const DateFilterSettings rules = settings;
  auto picking = pickDay(context, title, dayPickerStart(current), bounds);
  const std::optional<QDate> day = co_await picking;
  // A context destroyed while the picker was open ends like a cancelled choice, so no filter
  // reaches a screen that is gone.
  if (!self || !day) co_return std::nullopt;
  co_return dayChosen(rules, *day);
}

QCoro::Task<std::optional<DateFilter>> pickFilterRange(QWidget* context, const DateFilterSettings& settings,
                                                       DateFilter current, QString title,
                                                       std::optional<std::pair<QDate, QDate>> lastRange) {
  QPointer<QWidget> self(context);
  DayBounds bounds = settings.bounds();
  bounds.dismissible = settings.pickersDismissible;
  const DateFilterSettings rules = settings;
  const auto start = rangePickerStart(settings, current, lastRange, QDateTime::currentDateTime());
  const QDate today = QDate::currentDate();
  auto picking =
      pickDayRange(context, title, start ? start->first : today, start ? start->second : today, bounds);
  const auto days = co_await picking;
  if (!self || !days) co_return std::nullopt;
  co_return rangeChosen(rules, days->first, days->second);
}

QCoro::Task<std::optional<DateFilter>> showDateFilterSheet(QWidget* context,
                                                           const DateFilterSettings& settings,
                                                           DateFilter current, DateFilterTexts texts) {
  QPointer<QWidget> self(context);
  if (!texts) texts = [](const QString& key) { return translate(key); };
  const DateFilterSettings rules = settings;
  // The numbers 1, 2 and 3 given to the entries are the ones the choice is compared with after the
  // wait, so both places must change together.
  auto* specific = DialogBox::textAction(texts(QStringLiteral("Specific Date")), 1);
  specific->setObjectName(QStringLiteral("specificDate"));
  auto* range = DialogBox::textAction(texts(QStringLiteral("Date Range")), 2, Palette::liveOn);
  range->setObjectName(QStringLiteral("dateRange"));
  QList<QWidget*> actions{specific, range};
  if (clearOffered(settings, current)) {
    auto* clear =
        DialogBox::textAction(texts(QString::fromLatin1(settings.clearLabel)), 3, Palette::messageError);
    clear->setObjectName(QStringLiteral("clearDateFilter"));
    actions << clear;
  }
  auto* box = new DialogBox(texts(QStringLiteral("Filter by Date")), QString(), actions, context);
  box->setObjectName(QStringLiteral("dateFilterSheet"));
  // The sheet can be dismissed on every screen; pickersDismissible governs only the pickers opened
  // from it.
  box->setDismissible(true);
  // Its entries stand one above the other, as a sheet lists them.
  box->setActionsStacked(true);
  auto shown = Navigator::showDialog(box, context);
  const int choice = co_await shown;
  // Checked before going on, because the next picker is opened on this same context.
  if (!self) co_return std::nullopt;
  if (choice == 1) {
    // The copy is passed on, not the reference received, which may have ended during the wait. It
    // lives in this coroutine until the picker's task is done.
    auto picking = pickFilterDay(context, rules, current, texts(QStringLiteral("Specific Date")));
    co_return co_await picking;
  }
  if (choice == 2) {
    auto picking = pickFilterRange(context, rules, current, texts(QStringLiteral("Date Range")));
    co_return co_await picking;
  }
  // A filter in mode none, not an empty optional: the caller is told to clear what it has.
  if (choice == 3) co_return DateFilter{};
  co_return std::nullopt;
}

}  // namespace ui
