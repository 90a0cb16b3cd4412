// The payment receipt preview: the facts it shows, the Bluetooth print on
// the recording service, the shared PDF (file name, folder, page size) with
// the recording share plug-in, and its pictures in English and Arabic.

#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_tree.h>

#include <app/platform/private_files.h>
#include <app/printing/print_invoice.h>
#include <app/printing_pages/receipt_preview_screen.h>
#include <app/store/account.h>
#include <app/store/printer_model.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using printing::PaymentReceiptFacts;
using printing::PrintInvoice;
using printing::ReceiptPreviewScreen;
using store::Record;

// The program's own temporary folder, never the system's shared one.
QString tempFolder() { return QFileInfo(platform::privateTempFolder()).canonicalFilePath(); }

// Every test here runs on a recording printer put in place of the Bluetooth service, so a print
// leaves a list of calls to compare. The printer manager, the connect wait and the toast are
// reached through static calls and outlive a test, so SetUp and TearDown both set them.
class ReceiptPreview : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    // The base goes first, since the steps below already use nav.
    ScreenTest::SetUp();
    PrintInvoice::setPrinterManagerForTesting(bt);
    // No pause around connecting, so the print steps need not wait for real hardware timing.
    ReceiptPreviewScreen::setConnectWaitForTesting(0);
    nav->resize(480, 860);
    // A toast left by an earlier test would otherwise be read by toast() as this test's message.
    ui::Toast::dismiss();
  }
  void TearDown() override {
    ui::Toast::dismiss();
    PrintInvoice::setPrinterManagerForTesting(nullptr);
    // Puts back a wait of 1000, because the zero from SetUp would carry over into later tests.
    ReceiptPreviewScreen::setConnectWaitForTesting(1000);
    ScreenTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
  // and fails on the company's name in open().
  static void saveCompany() {
    Record company = test_support::accountRecord();
    company["name"] = "Al Noor Trading";
    company["address"] = "King Fahd Road, Riyadh";
    company["currencySymbol"] = "₹";
    ASSERT_TRUE(store::Account::add(company));
  }
  // The company arrives after the push, so this waits up to 3 s until the name is no longer the
  // start value "Company Name". Pass false for companyLoaded when no company was saved, or the
  // wait runs out and the test fails.
  ReceiptPreviewScreen* open(const Record& customer, const Record& entry, bool companyLoaded = true) {
    auto* screen = new ReceiptPreviewScreen(customer, entry);
    (void)nav->push(screen);
    if (companyLoaded) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return screen->facts().companyName != "Company Name"; }, 3000));
    }
    // Delivers events still queued after the load, so the labels are settled before a test reads
    // them.
    QCoreApplication::processEvents();
    return screen;
  }
  // An empty string means that no toast is showing.
  static QString toast() {
    ui::ToastView* view = ui::Toast::current();
    return view ? view->message() : QString();
  }
  static void press(ui::PrimaryButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Sharing and printing go on after the click returns, so results may be read only after this
  // wait of up to 5 s.
  static void waitIdle(ReceiptPreviewScreen* s) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->isBusy(); }, 5000));
  }

  std::shared_ptr<test_support::RecordingBluetoothPrinter> bt =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
};

const Record kSara{{"name", "Sara Ahmed"}};
// A null ref leaves the key out altogether, which is how the tests get a payment without a
// reference.
Record entry(const char* ref, double credit = 250) {
  Record e{{"credit", credit}, {"date", 1735732800000LL}, {"receivedBy", "Omar"}};
  if (ref) e["ref"] = ref;
  return e;
}

// Number and mode are recognised in either order, but the file name comes from the first part
// alone: "Cash | RCPT-12" has the number RCPT-12 and yet gives Cash.pdf. Spaces become
// underscores, while slashes, backslashes and colons drop out, so "../../x" turns into
// "....x.pdf". A missing reference or a bare ".." falls back to Receipt.pdf.
TEST_F(ReceiptPreview, ReferenceFileNamesAndTheTemporaryFolder) {
  struct Case {
    const char* ref;
    const char* number;
    const char* mode;
    const char* file;
  };
  for (const Case& c : {Case{"RCPT-12 | Cash", "RCPT-12", "Cash", "RCPT-12.pdf"},
                        {"Cash | RCPT-12", "RCPT-12", "Cash", "Cash.pdf"},
                        {"R 7 | Card", "R 7", "Card", "R_7.pdf"},
                        {nullptr, "", "-", "Receipt.pdf"},
                        {"../../x", "../../x", "-", "....x.pdf"},
                        {"..", "..", "-", "Receipt.pdf"},
                        {"/etc/passwd", "/etc/passwd", "-", "etcpasswd.pdf"},
                        {"C:\\Windows\\win.ini", "C:\\Windows\\win.ini", "-", "CWindowswin.ini.pdf"}}) {
    const PaymentReceiptFacts f = PaymentReceiptFacts::from(std::nullopt, kSara, entry(c.ref));
    EXPECT_EQ(f.receiptNumber, c.number) << (c.ref ? c.ref : "(none)");
    EXPECT_EQ(f.mode, c.mode);
    const auto path = ReceiptPreviewScreen::_sharePath(entry(c.ref));
    ASSERT_TRUE(path) << (c.ref ? c.ref : "(none)");
    EXPECT_EQ(QFileInfo(*path).fileName(), c.file);
    // The expected folder has its links resolved and absolutePath() resolves none, so the share
    // path itself must be built on the resolved folder.
    EXPECT_EQ(QFileInfo(*path).absolutePath(), tempFolder()) << "stays inside the temporary folder";
  }
}

// The amount label carries the bare figure 250.00; the currency shows in the words, RUPEES for a
// company whose symbol is ₹.
TEST_F(ReceiptPreview, TheCardShowsThePaymentWithItsWords) {
  saveCompany();
  auto* screen = open(kSara, entry("RCPT-12 | Cash"));
  EXPECT_EQ(screen->facts().companyName, "Al Noor Trading");
  EXPECT_EQ(screen->findChild<QLabel*>("amount")->text(), "250.00");
  EXPECT_EQ(screen->findChild<QLabel*>("amountWords")->text(), "(TWO HUNDRED FIFTY RUPEES ONLY)");
  for (const char* shown : {"Al Noor Trading", "King Fahd Road, Riyadh", "RECEIPT", "RCPT-12", "Cash",
                            "Sara Ahmed", "Omar", "Thank You!", "Visit Again"})
    EXPECT_TRUE(test_support::showsText(screen, shown)) << shown;
}

TEST_F(ReceiptPreview, WithoutACompanyRecordTheStartValuesStay) {
  auto* screen = open(Record::object(), entry(nullptr), false);
  // Leaves time for a late load to replace the start values, which an immediate check would miss.
  QTest::qWait(50);
  EXPECT_EQ(screen->facts().companyName, "Company Name");
  EXPECT_EQ(screen->facts().currencySymbol, "₹");
  // Without an address the label is not created at all, rather than left empty.
  EXPECT_EQ(screen->findChild<QLabel*>("companyAddress"), nullptr);
  EXPECT_EQ(screen->facts().customerName, "");
}

TEST_F(ReceiptPreview, TheSharedPdfIsAnEightyMillimetreRoll) {
  saveCompany();
  test_support::RecordingShareScope share;
  QTemporaryDir out;
  // The shared file is deleted after the share, so the recorder keeps a copy for the PDF tools to
  // read.
  share->copyInto = out.path();
  auto* screen = open(kSara, entry("RCPT-12 | Cash"));
  press(screen->shareButton());
  // Must stand before waitIdle: the busy state and the disabled button exist only while the share
  // is running.
  EXPECT_TRUE(screen->isBusy());
  EXPECT_FALSE(screen->printButton()->isEnabled()) << "both buttons wait while busy";
  waitIdle(screen);
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_EQ(share->shared.front(), tempFolder() + "/RCPT-12.pdf");
  EXPECT_FALSE(QFile::exists(share->shared.front())) << "the temporary file goes once it is shared";
  const QString copy = out.filePath("RCPT-12.pdf");
  ASSERT_TRUE(QFile::exists(copy));
  const test_support::ToolRun info = test_support::runTool("pdfinfo", {copy}, 20000);
  ASSERT_TRUE(info.finished);
  const QString text = info.text();
  EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\\b"))) << text.toStdString();
  // 80 mm is 80 / 25.4 * 72 = 226.77 points. The height is left open because a roll is as long as
  // its content.
  EXPECT_TRUE(text.contains(QRegularExpression("Page size:\\s+226\\.77 x \\d+(\\.\\d+)? pts")))
      << text.toStdString();
  // The last "-" sends the text to standard output, where the test reads it.
  const test_support::ToolRun words = test_support::runTool("pdftotext", {"-layout", copy, "-"}, 20000);
  ASSERT_TRUE(words.finished);
  const QString printed = words.text();
  EXPECT_TRUE(printed.contains("₹ 250.00")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("RCPT-12"));
  // Leaves a picture of the PDF among the screenshots; only the tool's success is checked here,
  // not how the page looks.
  EXPECT_TRUE(test_support::runTool(
                  "pdftoppm",
                  {"-png", "-r", "110", "-singlefile", copy,
                   (test_support::testOutputDir() + QStringLiteral("/screenshots/payment_receipt_pdf"))},
                  20000)
                  .ok());
  EXPECT_TRUE(toast().isEmpty()) << toast().toStdString();
  // The deletion check above does not stop the test, so this clears the file if it was still
  // there.
  QFile::remove(share->shared.front());
}

// A failed share must end the busy state as well as show its message, or the user could not try
// again.
TEST_F(ReceiptPreview, AShareThatFailsSaysSo) {
  test_support::RecordingShareScope share;
  share->failWith = "no space";
  auto* screen = open(kSara, entry("RCPT-1 | Cash"), false);
  press(screen->shareButton());
  waitIdle(screen);
  EXPECT_EQ(toast(), "Error generating share file");
  EXPECT_TRUE(screen->shareButton()->isEnabled());
  QFile::remove(tempFolder() + "/RCPT-1.pdf");
}

// The steps run in order on one screen and each builds on the state left by the one before: no
// printer, one without an address, one not paired, one that does not connect, and at last a print
// that works.
TEST_F(ReceiptPreview, PrintingOnTheSavedPrinter) {
  saveCompany();
  auto* screen = open(kSara, entry("RCPT-12 | Cash"));
  struct Step {
    std::function<void()> arrange;
    const char* toast;
  };
  const Step steps[] = {
      {[] {}, "No Bluetooth Printer Configured! Save one in Settings."},
      {[] {
         ASSERT_TRUE(store::Printer::add(Record{{"name", "P"}, {"address", ""}}));
       },
       "Printer address is missing. Save it again in Settings."},
      {[] {
         // The record without an address goes first, so that the one with a mac is the only
         // printer saved.
         ASSERT_TRUE(store::Printer::clear());
         ASSERT_TRUE(store::Printer::add(Record{{"name", "P"}, {"mac", "AA:BB:CC:DD:EE:01"}}));
       },
       "Saved printer is not paired! Please pair it in Phone Bluetooth Settings."},
      {[this] {
         // The same address as the saved printer's, which takes the print past the pairing check
         // and on to the connection.
         bt->paired = {{"P", "AA:BB:CC:DD:EE:01", 0, false}};
         bt->connectSucceeds = false;
       },
       "Printer Connection Failed! Is the printer turned on and nearby?"},
      {[this] { bt->connectSucceeds = true; }, "Receipt Printed Successfully!"},
  };
  int step = 0;
  for (const Step& s : steps) {
    ++step;
    s.arrange();
    // Without this, a step that showed nothing could pass on the message of the step before.
    ui::Toast::dismiss();
    press(screen->printButton());
    waitIdle(screen);
    EXPECT_EQ(toast().toStdString(), s.toast) << "step " << step;
    EXPECT_TRUE(screen->printButton()->isEnabled() && screen->shareButton()->isEnabled());
  }
  // The recorder notes a call as its name and arguments in one string; this one is a line of 32
  // dashes, expected three times in the receipt.
  const QString rule = "text 0 1 " + QString(32, '-');
  EXPECT_TRUE(bt->calls.contains("text 2 1 Al Noor Trading"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Receipt No:|RCPT-12"));
  EXPECT_TRUE(bt->calls.contains("leftRight 1 Received Amount:|250.00"));
  EXPECT_TRUE(bt->calls.contains("text 0 2 (TWO HUNDRED FIFTY RUPEES ONLY)"));
  EXPECT_EQ(bt->calls.count(rule), 3);
  EXPECT_EQ(bt->calls.last(), "newLine");
}

// No printer is saved here either, yet the message is the hardware one, so a missing service is
// noticed before a missing printer record.
TEST_F(ReceiptPreview, WithoutABluetoothServiceThePrintIsAHardwareError) {
  PrintInvoice::setPrinterManagerForTesting(nullptr);
  auto* screen = open(kSara, entry("RCPT-1 | Cash"), false);
  press(screen->printButton());
  waitIdle(screen);
  EXPECT_EQ(toast(), "Hardware Print Error Occurred");
}

class ReceiptPreviewPictures : public ReceiptPreview, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReceiptPreviewPictures, TheReceiptCard) {
  // Has to be set before the screen is built, and lasts as long as this object lives.
  test_support::InLanguage language(GetParam());
  saveCompany();
  auto* screen = open(kSara, entry("RCPT-12 | Cash"));
  const bool arabic = QString(GetParam()) == "ar";
  EXPECT_EQ(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_TRUE(test_support::showsText(screen, ui::translate("Print Receipt")));
  EXPECT_TRUE(test_support::showsText(screen, ui::translate("Received Amount:")));
  const auto shot = takeScreenshot(nav.get(), QString("receipt_preview_%1").arg(GetParam()));
  EXPECT_TRUE(shot.saved());
  // The label stands on the start side of its row, the amount on the other.
  auto* amount = screen->findChild<QLabel*>("amount");
  auto* card = screen->findChild<QWidget*>("receiptCard");
  const QRect cardRect = shot.rectOf(card);
  // The label's rectangle can be wider than its text, so the side is judged by the drawn pixels.
  // In Arabic the start side is the right, which puts the amount at the left.
  const QRect ink = shot.inkBounds(shot.rectOf(amount));
  EXPECT_FALSE(test_support::onStartSide(ink, cardRect, screen->layoutDirection()));
}

// The parameter also names the screenshot, so the two languages do not overwrite each other's
// picture.
INSTANTIATE_TEST_SUITE_P(Languages, ReceiptPreviewPictures, ::testing::Values("en", "ar"));

}  // namespace
