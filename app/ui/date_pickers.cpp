#include <app/ui/date_pickers.h>

#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace ui {

namespace {

// The dialog card's padding on each side.
constexpr int kPickerPad = 24;

QCalendarWidget* dayCalendar(const QDate& start, const DayBounds& bounds) {
  auto* c = new QCalendarWidget;
  // The locale first: it moves the week's first day, and a day chosen
  // before it is marked in the cell of the former week.
  c->setLocale(QLocale(QLocale::English));
  // English months in their own order in every language.
  c->setLayoutDirection(Qt::LeftToRight);
  c->setDateRange(bounds.first, bounds.last);
  c->setSelectedDate(start.isValid() ? start : QDate::currentDate());
  c->setGridVisible(false);
  c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  return c;
}

}  // namespace

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial, DayBounds bounds) {
  QPointer<QWidget> self(context);
  QCalendarWidget* calendar = dayCalendar(initial, bounds);
  calendar->setObjectName(QStringLiteral("dayPicker"));
  auto* box = new DialogBox(
      title, QString(),
      {DialogBox::textAction(QStringLiteral("Cancel"), 0), DialogBox::textAction(QStringLiteral("OK"), 1)},
      context);
  box->addBody(calendar);
  box->setDismissible(bounds.dismissible);
  box->setCardWidth(std::max(320, calendar->sizeHint().width() + 2 * kPickerPad));
  // The choice outlives the dialog, which deletes itself when it closes.
  auto chosen = std::make_shared<QDate>(calendar->selectedDate());
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, box,
                   [chosen, calendar] { *chosen = calendar->selectedDate(); });
  auto shown = Navigator::showDialog(box, context);
  const int result = co_await shown;
  if (!self || result != 1 || !chosen->isValid()) co_return std::nullopt;
  co_return *chosen;
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDayRange(QWidget* context, QString title, QDate first,
                                                                 QDate last, DayBounds bounds) {
  QPointer<QWidget> self(context);
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  QCalendarWidget* from = dayCalendar(first, bounds);
  QCalendarWidget* to = dayCalendar(last, bounds);
  from->setObjectName(QStringLiteral("rangeFirst"));
  to->setObjectName(QStringLiteral("rangeLast"));
  row->addWidget(from);
  row->addWidget(to);
  auto* box = new DialogBox(
      title, QString(),
      {DialogBox::textAction(QStringLiteral("Cancel"), 0), DialogBox::textAction(QStringLiteral("OK"), 1)},
      context);
  box->addBody(pair);
  box->setDismissible(bounds.dismissible);
  // As wide as both months side by side, padding included: the message's
  // width would cut them.
  box->setCardWidth(pair->sizeHint().width() + 2 * kPickerPad);
  auto days = std::make_shared<std::pair<QDate, QDate>>(from->selectedDate(), to->selectedDate());
  QObject::connect(from, &QCalendarWidget::selectionChanged, box,
                   [days, from] { days->first = from->selectedDate(); });
  QObject::connect(to, &QCalendarWidget::selectionChanged, box,
                   [days, to] { days->second = to->selectedDate(); });
  auto shown = Navigator::showDialog(box, context);
  const int result = co_await shown;
  if (!self || result != 1 || !days->first.isValid() || !days->second.isValid()) co_return std::nullopt;
  if (days->second < days->first) std::swap(days->first, days->second);
  co_return *days;
}

}  // namespace ui
