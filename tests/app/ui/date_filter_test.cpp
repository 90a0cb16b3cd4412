// The date filter of the list screens: one row of settings per screen, what
// the filter holds after a day, a range and a clear on each, where its
// pickers start, and a picker or sheet dismissed without a choice.

#include <app/ui/controls_dialog.h>
#include <app/ui/date_filter.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>

#include <QCalendarWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using ui::DateFilter;
using ui::DateFilterMode;
using ui::DateFilterScreen;
using S = ui::DateFilterSettings;

// What one screen's settings are expected to be, to hold against what ui::dateFilterSettings
// returns for it. The first day the pickers allow, 2000-01-01, is the same for each row and stands
// in the test itself. wholeDays carries two expectations at once: a filter's end runs to 23:59:59,
// and the pickers cannot be dismissed.
struct Row {
  DateFilterScreen screen;
  S::Opener opener;
  // An empty string means the screen has no clear entry. It must not be null, as the test reads
  // its first character.
  const char* clearLabel;
  S::RangeStart rangeStart;
  QDate lastDay;
  bool wholeDays;
  S::NextStep next;
};

// One row for each screen but the sales records, which the size check at the end of the test
// counts separately. A screen added to dateFilterScreens() fails that check until it has a row
// here.
const Row kRows[] = {
    {DateFilterScreen::saleTaxReport, S::Opener::sheet, "Clear Date Filter", S::RangeStart::currentRange,
     QDate(2101, 1, 1), false, S::NextStep::filterLoaded},
    {DateFilterScreen::purchaseTaxReport, S::Opener::sheet, "Clear Filter", S::RangeStart::none,
     QDate(2101, 1, 1), false, S::NextStep::filterLoaded},
    {DateFilterScreen::purchaseRecords, S::Opener::sheet, "Clear Filter", S::RangeStart::none,
     QDate(2101, 1, 1), false, S::NextStep::filterLoaded},
    {DateFilterScreen::rawMaterialLedger, S::Opener::sheet, "Clear Date Filter (Show All)",
     S::RangeStart::currentRange, QDate(2101, 1, 1), false, S::NextStep::reload},
    {DateFilterScreen::stockLedger, S::Opener::sheet, "Clear Date Filter",
     S::RangeStart::lastRangeElseLastWeek, QDate(2100, 1, 1), false, S::NextStep::filterLoaded},
    {DateFilterScreen::supplierLedger, S::Opener::chipMenu, "", S::RangeStart::currentRange,
     QDate(2100, 1, 1), true, S::NextStep::redraw},
    {DateFilterScreen::workPeriodReport, S::Opener::rangeOnly, "", S::RangeStart::currentRange,
     QDate(2101, 1, 1), false, S::NextStep::firstPage},
    {DateFilterScreen::legacyBooks, S::Opener::sheet, "Clear Date Filter (Show All)",
     S::RangeStart::currentRange, QDate(2101, 1, 1), false, S::NextStep::reload},
};

TEST(DateFilterScreens, EachScreensRowHoldsItsSettingsAndItsChoices) {
  const QDate first(2025, 3, 1), last(2025, 3, 3);
  // A fixed time handed to rangePickerStart, so the expected last week can be written as plain
  // dates.
  const QDateTime now(QDate(2025, 6, 10), QTime(15, 30));
  for (const Row& r : kRows) {
    SCOPED_TRACE(static_cast<int>(r.screen));
    const S& s = ui::dateFilterSettings(r.screen);
    EXPECT_EQ(s.opener, r.opener);
    EXPECT_STREQ(s.clearLabel, r.clearLabel);
    EXPECT_EQ(s.rangeStart, r.rangeStart);
    EXPECT_EQ(s.bounds().first, QDate(2000, 1, 1));
    EXPECT_EQ(s.bounds().last, r.lastDay);
    EXPECT_EQ(s.wholeDayBounds, r.wholeDays);
    EXPECT_EQ(s.pickersDismissible, !r.wholeDays) << "only the supplier ledger's pickers need their buttons";
    EXPECT_EQ(s.next, r.next);

    // A day.
    const DateFilter day = ui::dayChosen(s, first);
    EXPECT_EQ(day.mode, DateFilterMode::singleDay);
    EXPECT_EQ(day.startDate, QDateTime(first, QTime(0, 0)));
    // Only whole-day screens give a single day an end: 2025-03-01 then ends at 23:59:59. On the
    // others endDate stays a null QDateTime, so code that reads it must look at the mode first.
    EXPECT_EQ(day.endDate, r.wholeDays ? QDateTime(first, QTime(23, 59, 59)) : QDateTime());
    // A range, given either way round.
    const DateFilter range = ui::rangeChosen(s, last, first);
    EXPECT_EQ(range.mode, DateFilterMode::range);
    EXPECT_EQ(range.startDate, QDateTime(first, QTime(0, 0)));
    // Without whole days the end is midnight at the start of the last day, 2025-03-03 00:00.
    // lastDay() gives 3 March in both cases.
    EXPECT_EQ(range.endDate, r.wholeDays ? QDateTime(last, QTime(23, 59, 59)) : QDateTime(last, QTime(0, 0)));
    EXPECT_EQ(range.lastDay(), last);
    // Where the pickers start.
    EXPECT_EQ(ui::dayPickerStart(range), first);
    EXPECT_EQ(ui::dayPickerStart(DateFilter{}), QDate::currentDate());
    // The third argument is the last range used; with nullopt there is none to fall back on.
    const auto onRange = ui::rangePickerStart(s, range, std::nullopt, now);
    const auto onNone = ui::rangePickerStart(s, DateFilter{}, std::nullopt, now);
    switch (r.rangeStart) {
      case S::RangeStart::currentRange:
        // The optional is checked before it is read. A failed ASSERT leaves the whole test, so
        // later rows are not tried.
        ASSERT_TRUE(onRange);
        EXPECT_EQ(*onRange, std::make_pair(first, last));
        EXPECT_FALSE(onNone);
        break;
      case S::RangeStart::none:
        EXPECT_FALSE(onRange);
        EXPECT_FALSE(onNone);
        break;
      case S::RangeStart::lastRangeElseLastWeek:
        ASSERT_TRUE(onNone);
        // With neither a filter nor a last range, the start is seven days back from now: 10 June
        // gives 3 to 10 June. A last range, checked next, takes the place of that week.
        EXPECT_EQ(*onNone, std::make_pair(QDate(2025, 6, 3), QDate(2025, 6, 10)));
        EXPECT_EQ(*ui::rangePickerStart(s, DateFilter{}, std::make_pair(first, last), now),
                  std::make_pair(first, last));
        break;
    }
    // The clear entry, once a filter is set, where the screen has one.
    EXPECT_FALSE(ui::clearOffered(s, DateFilter{}));
    EXPECT_EQ(ui::clearOffered(s, day), r.clearLabel[0] != '\0');
  }
  EXPECT_EQ(ui::dateFilterScreens().size(), std::size(kRows) + 1) << "and the sales records";
}

class DateFilterSheet : public test_support::ScreenTest {};

// A sheet ends in one of three ways, and the caller must tell them apart: an empty result means no
// choice was made, a filter that is set is a new choice, and a filter that is not set means clear.
TEST_F(DateFilterSheet, ACancelledPickerOrDismissedSheetChangesNothing) {
  const S& s = ui::dateFilterSettings(DateFilterScreen::saleTaxReport);
  // A filter has to be set here, or the sheet would have no clear entry to find.
  const DateFilter range = ui::rangeChosen(s, QDate(2025, 3, 1), QDate(2025, 3, 3));
  auto* page = new QWidget;
  (void)nav->push(page);

  // The task is held while the dialog is found and answered, and its result is read only
  // afterwards. Each of the three parts keeps this order.
  auto dismissed = ui::showDateFilterSheet(page, s, range);
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->findChild<QPushButton*>("clearDateFilter"), nullptr);
  sheet->reject();
  EXPECT_FALSE(test_support::runTask(std::move(dismissed)));

  auto cancelled = ui::showDateFilterSheet(page, s, range);
  sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<QPushButton*>("specificDate")->click();
  ui::DialogBox* picker = nullptr;
  // Just after the click the sheet may still be the visible dialog, so the wait goes on until
  // another one with the day picker shows, for at most three seconds.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        picker = test_support::visibleDialog();
        return picker && picker != sheet && picker->findChild<QCalendarWidget*>("dayPicker");
      },
      3000));
  EXPECT_EQ(picker->findChild<QCalendarWidget*>("dayPicker")->selectedDate(), QDate(2025, 3, 1));
  picker->reject();
  // Rejecting the picker alone completes the sheet's task with no choice; the sheet itself is not
  // answered again.
  EXPECT_FALSE(test_support::runTask(std::move(cancelled)));

  auto cleared = ui::showDateFilterSheet(page, s, range);
  sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<QPushButton*>("clearDateFilter")->click();
  const auto after = test_support::runTask(std::move(cleared));
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->isSet());
}

}  // namespace
