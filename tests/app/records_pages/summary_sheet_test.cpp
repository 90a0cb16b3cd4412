// The summary sheet over a records page: the scope question and its
// refilter, the figures it shows (English and Arabic pictures), the print
// toasts and log line, and the PDF handed to the share plug-in.

#include <tests/app/records/summary_pdf_tools.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/recording_share.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>

#include <app/platform/private_files.h>
#include <app/printing/print_invoice.h>
#include <app/records_pages/summary_sheet.h>
#include <app/store/printer_model.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/toast.h>

#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace summary_sheet_test {

using records::SummarySheet;
using store::Record;

// Fixture around a fake records page. host() hands the summary code callbacks into this object,
// and the observer counts each sheet opened and remembers the latest, so tests can follow sheets
// they never create themselves.
class SummarySheetTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A fixed size, so the pictures do not vary with a default window size.
    nav->resize(480, 900);
    page = new QWidget;
    (void)nav->push(page);
    printing::PrintInvoice::setPrinterManagerForTesting(bt);
    // The observer holds this fixture's address, so TearDown has to remove it before the object
    // goes away.
    records::setSummarySheetObserverForTesting([this](SummarySheet* s) {
      sheet = s;
      ++sheets;
    });
    ui::Toast::dismiss();
  }
  void TearDown() override {
    // Closes a sheet that a test left open while the page and the fakes still exist. The pointer
    // is null if the sheet is already gone.
    if (sheet) sheet->reject();
    records::setSummarySheetObserverForTesting({});
    printing::PrintInvoice::setPrinterManagerForTesting(nullptr);
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }

  // The callbacks read scope and rows when they are called, so a test may change either after
  // making the host. The host must not be used beyond the fixture's life.
  records::SummaryHost host(bool creditNotes = false) {
    records::SummaryHost h;
    h.page = page;
    h.account = Record{{"name", "Al Noor Trading"}};
    h.creditNotes = creditNotes;
    h.isLoading = [] { return false; };
    h.deviceScope = [this] { return scope; };
    h.setDeviceScope = [this](const QString& s) {
      scope = s;
      // Counts calls, not changes, which is how a test can tell that setting the same scope again
      // still refilters.
      ++refilters;
    };
    h.filteredRows = [this] { return rows; };
    h.filters = [] { return records::SummaryFilters{}; };
    return h;
  }
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }
  static bool toastIsError() { return ui::Toast::current() && ui::Toast::current()->isError(); }
  // The count is the total since the test began, so a second sheet is awaited with 2. On a timeout
  // this records a failure but still returns the last sheet or null, so callers assert the result.
  SummarySheet* waitForSheet(int count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheets >= count && sheet && sheet->isVisible(); }, 3000));
    return sheet;
  }

  QWidget* page = nullptr;
  // Turns null by itself when the sheet is deleted, which keeps TearDown and the wait from
  // touching a dead widget.
  QPointer<SummarySheet> sheet;
  int sheets = 0;
  int refilters = 0;
  QString scope = "This device";
  store::RecordList rows;
  // Shared with the print code, so that the test can read the recorded calls afterwards.
  std::shared_ptr<test_support::RecordingBluetoothPrinter> bt =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
};

store::RecordList sales() {
  // Final amounts 115 + 40 = 155, of which 115 is paid. Product sales are 2 × 30 = 60 and 1.5 × 20
  // = 30. They do not add up to the stored taxable 100, so the two kinds of figure cannot be
  // mistaken for each other.
  return {Record{{"finalTotal", 115},
                 {"taxableTotal", 100},
                 {"taxTotal", 15},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Cash"},
                 {"cart",
                  {{"1", {{"name", "Karak Tea"}, {"quantity", 2}, {"price", 30}}},
                   {"2", {{"name", "Zaatar Manousheh"}, {"quantity", 1.5}, {"price", 20}}}}}},
          Record{{"finalTotal", 40}, {"paymentStatus", "Credit"}}};
}

TEST_F(SummarySheetTest, ChoosingTheScopeAlreadySetStillRefilters) {
  rows = sales();
  (void)records::chooseSummaryScope(host(), "SAR", "VAT");
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  // The object name is "scope_" followed by the scope's own text, blank included.
  auto* same = dialog->findChild<QPushButton*>("scope_This device");
  ASSERT_TRUE(same);
  QTest::mouseClick(same, Qt::LeftButton);
  SummarySheet* s = waitForSheet(1);
  ASSERT_TRUE(s);
  // Choosing the scope that is already set must still go through setDeviceScope once.
  EXPECT_EQ(refilters, 1);
  EXPECT_EQ(scope, "This device");
  // Both sales are bills, the credit one included.
  EXPECT_EQ(s->facts().figures.bills, 2);
  EXPECT_EQ(s->facts().deviceLabel, "This device (W01)");

  // The scope button asks again and opens a new sheet on the new scope.
  QTest::mouseClick(s->scopeButton(), Qt::LeftButton);
  dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>("scope_All devices"), Qt::LeftButton);
  // Waiting for a total of 2 makes sure this is the new sheet and not the first one, which may
  // still be visible.
  s = waitForSheet(2);
  ASSERT_TRUE(s);
  EXPECT_EQ(scope, "All devices");
  EXPECT_TRUE(s->findChild<QWidget*>("remoteNote"));
}

TEST_F(SummarySheetTest, CancellingTheScopeOpensNoSheetAndCreditNotesAskNothing) {
  (void)records::chooseSummaryScope(host(), "SAR", "VAT");
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  dialog->reject();
  // Gives the cancelled task time to finish, so that a sheet opened by mistake would be counted.
  QTest::qWait(50);
  EXPECT_EQ(sheets, 0);
  EXPECT_EQ(refilters, 0);

  (void)records::chooseSummaryScope(host(true), "SAR", "VAT");
  // The sheet arrives without any dialog being answered, and refilters stays 0 because no scope is
  // set in this mode.
  SummarySheet* s = waitForSheet(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(refilters, 0);
  // Null in credit note mode, so code using the scope button has to check for it first.
  EXPECT_EQ(s->scopeButton(), nullptr);
}

TEST_F(SummarySheetTest, TheSheetShowsTheFiguresInEnglishAndArabic) {
  rows = sales();
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // The counter keeps growing across the loop, so each pass waits for one more than it found.
    const int before = sheets;
    (void)records::showSummaryBottomSheet(host(), "SAR", "VAT");
    SummarySheet* s = waitForSheet(before + 1);
    ASSERT_TRUE(s);
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const auto shot = takeScreenshot(s, QStringLiteral("summary_sheet_") + code);
    EXPECT_TRUE(shot.saved());
    // The expected texts are English, so the Arabic pass is covered by its picture alone.
    // SAR155.00 is 115 + 40, SAR60.00 is 2 × 30 for the tea, and 1.50 is the quantity of the other
    // product.
    if (QString(code) == "en") {
      for (const char* shown : {"Summary Overview", "SAR115.00", "SAR155.00", "Karak Tea", "2", "SAR60.00",
                                "1.50", "Total VAT Amount:", "This device (W01)"})
        EXPECT_TRUE(test_support::showsText(s, shown)) << shown;
    }
    s->reject();
    // Lets the rejected sheet close before the language changes and the next one opens.
    QTest::qWait(20);
  }
  // Without rows the sheet must still open and say so, with zero amounts in place of blanks.
  rows.clear();
  const int before = sheets;
  (void)records::showSummaryBottomSheet(host(), "SAR", "VAT");
  SummarySheet* empty = waitForSheet(before + 1);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(test_support::showsText(empty, "No paid product sales"));
  EXPECT_TRUE(test_support::showsText(empty, "SAR0.00"));
}

TEST_F(SummarySheetTest, PrintingToastsTheOutcome) {
  rows = sales();
  (void)records::showSummaryBottomSheet(host(), "SAR", "VAT");
  SummarySheet* s = waitForSheet(1);
  ASSERT_TRUE(s);
  {
    // Kept to this block so that it covers the failed print only.
    test_support::LogCapture log;
    // No printer is stored yet. The user gets a plain request to connect one, while the log line
    // names the cause.
    test_support::runTask(s->print());
    EXPECT_EQ(toast(), "Please connect to the printer.");
    EXPECT_TRUE(toastIsError());
    EXPECT_TRUE(log.contains("Summary printing failed: Printer not configured"))
        << log.lines().join('\n').toStdString();
    // The flag must fall back after a failure, since the same sheet prints again below.
    EXPECT_FALSE(s->isPrinting());
  }
  // Adding a printer is the only thing that changes before the second attempt on the same sheet.
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  test_support::runTask(s->print());
  EXPECT_EQ(toast(), "Printed successfully");
  EXPECT_FALSE(toastIsError());
  EXPECT_FALSE(bt->calls.isEmpty()) << "the ticket went to the Bluetooth printer";
}

TEST_F(SummarySheetTest, SharePdfWritesTheTemporaryFileAndHandsItOn) {
  rows = sales();
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  // The shared file is deleted after the hand-over, so its contents can be read only from a copy
  // taken during the share.
  share->copyInto = into.path();
  (void)records::showSummaryBottomSheet(host(), "SAR", "VAT");
  SummarySheet* s = waitForSheet(1);
  ASSERT_TRUE(s);
  test_support::runTask(s->sharePdf());
  ASSERT_EQ(share->shared.size(), 1);
  const QFileInfo file(share->shared.front());
  // A date of eight digits and a time of six; the pattern is anchored, so nothing may stand before
  // or after the name.
  EXPECT_TRUE(file.fileName().contains(QRegularExpression("^Summary_Overview_\\d{8}_\\d{6}\\.pdf$")))
      << file.fileName().toStdString();
  // The file belongs in the app's private temporary folder and not in a place other programs
  // share.
  EXPECT_EQ(file.absolutePath(), QFileInfo(platform::privateTempFolder()).absoluteFilePath());
  EXPECT_FALSE(file.exists()) << "the temporary file goes once it is shared";
  EXPECT_TRUE(records_test::pdfText(into.filePath(file.fileName())).contains("Karak Tea"));

  // The same sheet is made to fail on its second share. The reason must reach the toast, and
  // isSharing() must be false again afterwards.
  share->failWith = "the disk is full";
  test_support::runTask(s->sharePdf());
  EXPECT_EQ(toast(), "Failed to share PDF: the disk is full");
  EXPECT_FALSE(s->isSharing());
}

}  // namespace summary_sheet_test
