// The catalogue sync chip: the colour each status takes, the one run of
// "Sync now" however often it is pressed, the details that unfold, and the
// chip as shown in English and Arabic.

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud_pages/sync_status_chip.h>
#include <app/ui/toast.h>
#include <app/ui_base/theme.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace sync_status_chip_test {

using cloud::CatalogBackgroundSync;
using cloud::SharedDashboardSyncStatus;
using namespace std::chrono_literals;

// Red takes precedence over green: "Catalog retry pending: catalog ready" contains the word
// "ready" and must still be red. A status that fits neither colour is orange.
TEST(SyncChipColours, RedForRetriesAndConflictsGreenWhenReadyElseOrange) {
  const std::pair<const char*, QColor> cases[] = {
      {"Windows catalog ready · 3 products\nTea: image omitted (catalog size limit)",
       ui::Palette::statusActive},
      {"Catalog applied", ui::Palette::statusActive},
      {"Catalog retry pending: Wrong store or device", ui::Palette::statusInactive},
      {"Catalog retry pending: catalog ready", ui::Palette::statusInactive},
      {"Conflict — pending record retained", ui::Palette::statusInactive},
      {"Automatic catalog off", ui::Palette::sessionReset},
      {"Waiting for safe screen", ui::Palette::sessionReset},
      {"Not started", ui::Palette::sessionReset},
  };
  for (const auto& [status, colour] : cases)
    EXPECT_EQ(SharedDashboardSyncStatus::colourOf(QString::fromUtf8(status)), colour) << status;
}

// The reported status and the toast are reached through static calls, so they are not owned by a
// test's widgets and TearDown clears them.
class SyncChip : public test_support::ScreenTest {
 protected:
  void TearDown() override {
    CatalogBackgroundSync::resetForTests();
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // Puts the chip on a page of its own. The stretch below takes up the spare height, so the chip
  // is not pulled taller than it asks. The layout gives the chip to the page as its parent.
  SharedDashboardSyncStatus* show(SharedDashboardSyncStatus::SyncAction action) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* chip = new SharedDashboardSyncStatus(std::move(action));
    column->addWidget(chip);
    column->addStretch();
    (void)nav->push(page);
    test_support::settle();
    return chip;
  }
};

TEST_F(SyncChip, SyncNowRunsOnceWhilePressedTwice) {
  int runs = 0;
  // Holds the task open until the test sets it, so both presses fall within one run.
  bool released = false;
  auto* chip = show([&]() -> QCoro::Task<> {
    ++runs;
    while (!released) co_await QCoro::sleepFor(2ms);
  });
  chip->syncButton()->click();
  // The first click has already disabled the button, and Qt ignores click() on a disabled button.
  chip->syncButton()->click();
  EXPECT_TRUE(chip->isSyncing());
  EXPECT_FALSE(chip->syncButton()->isEnabled());
  released = true;
  // The task reads the test's local variables by reference, so it must end before the test
  // returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isSyncing(); }, 2000));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(chip->syncButton()->isEnabled());
}

TEST_F(SyncChip, AFailedSyncIsToldAndTheDetailsUnfold) {
  CatalogBackgroundSync::report(QStringLiteral("Catalog retry pending: HTTP 401"));
  auto* chip = show([]() -> QCoro::Task<> {
    // Suspends before it throws, so the error comes from a resumed task and not straight from the
    // call.
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("busy elsewhere");
  });
  EXPECT_EQ(chip->firstLineText(), "Catalog retry pending: HTTP 401");
  // The exception must not come out of syncNow(): the chip catches it and shows its text in a
  // toast, after "Catalog sync: ".
  test_support::runTask(chip->syncNow());
  ASSERT_NE(ui::Toast::current(), nullptr);
  EXPECT_EQ(ui::Toast::current()->message(), "Catalog sync: busy elsewhere");

  EXPECT_FALSE(chip->isExpanded());
  chip->detailsButton()->click();
  EXPECT_TRUE(chip->isExpanded());
  EXPECT_EQ(
      chip->detailsText(),
      "Catalog retry pending: HTTP 401\nUses existing automatic catalog setting. Invoice exchange has its "
      "own status.");
  // Reported while the chip is already on screen. Only the part before the line break belongs in
  // the first line, so the note about the tea image is left out.
  CatalogBackgroundSync::report(
      QStringLiteral("Windows catalog ready · 2 products\nTea: image omitted (catalog size limit)"));
  EXPECT_EQ(chip->firstLineText(), "Windows catalog ready · 2 products") << "the status is followed";
}

TEST_F(SyncChip, InEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // One status for each colour: green, red and orange.
    for (const char* status : {"Windows catalog ready · 12 products\nTea: image unavailable or unsupported",
                               "Catalog retry pending: Wrong store or device", "Automatic catalog off"}) {
      CatalogBackgroundSync::report(QString::fromUtf8(status));
      auto* chip = show([]() -> QCoro::Task<> { co_return; });
      chip->toggleExpanded();
      test_support::settle();
      // The name uses the status's first word in lower case, so the first picture is
      // catalog_sync_chip_windows_en. A status added here needs a different first word, or it
      // would share a name with another.
      const QString name =
          QStringLiteral("catalog_sync_chip_%1_%2")
              .arg(QString::fromUtf8(status).section(QLatin1Char(' '), 0, 0).toLower(), QLatin1String(code));
      takeScreenshot(nav.get(), name);
      nav->pop();
      test_support::settle();
    }
  }
}

}  // namespace sync_status_chip_test
