// The invoice preview's 80 mm PDF (one page as tall as its content, read
// back with poppler and rendered to a picture whose QR symbol is decoded),
// its file name and folder, the share, the chat link and the print.

#include <tests/app/records/summary_pdf_tools.h>
#include <tests/support/qr_reader.h>
#include <tests/support/recording_share.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>

#include <app/platform/preferences.h>
#include <app/records/order_confirmation_pdf.h>
#include <app/records_pages/order_confirmation.h>
#include <app/ui/toast.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace order_confirmation_pdf_test {

using records::OrderConfirmation;
using store::Record;

// The tax name drives both the labels and the layout of the tax rows, which is why the GST test
// changes just that key. The currency symbol is printed directly before the amount, as in
// SAR236.00.
Record company() {
  return Record{{"name", "Al Noor Trading"}, {"address", "King Fahd Road"},
                {"phone", "0501234567"},     {"email", "info@alnoor.sa"},
                {"taxNo", "1234"},           {"taxName", "VAT"},
                {"currencySymbol", "SAR"}};
}

// The figures agree with each other: 118 with 18 tax inside is 100 net, and two of them make 200
// taxable, 36 tax and 236 in total. There is no customer phone, so tests that need one add it.
Record sale(const char* id = "X") {
  return Record{
      {"id", id},
      {"timestamp", 1765620000000000LL},
      {"paymentStatus", "Paid"},
      {"customerName", "Sara"},
      {"taxableTotal", 200},
      {"taxTotal", 36},
      {"finalTotal", 236},
      {"cart",
       {{"1",
         {{"name", "Karak Tea"}, {"price", 118}, {"tax", 18}, {"taxType", "inclusive"}, {"quantity", 2}}}}}};
}

// The document type is what turns the sale into a credit note; the lines and amounts stay positive
// and unchanged.
Record creditNote() {
  Record cn = sale("CN-X");
  cn["documentType"] = "creditNote";
  cn["originalInvoiceId"] = "X";
  return cn;
}

// Takes the place of the system's link opener: it keeps the links it is given and opens nothing,
// so a test can count and read them.
class UrlRecorder : public engine::UrlLauncherPlugin {
 public:
  QList<QUrl> opened;
  // Set to false to play a system that has no program for the link.
  bool can = true;
  bool canLaunch(const QUrl&) const override { return can; }
  bool launch(const QUrl& url) override {
    opened << url;
    return true;
  }
};

class RollPdf : public test_support::ScreenTest {
 protected:
  // The toast is reached through a static call and can outlive a test, so it is dismissed before
  // and after. Otherwise a message from an earlier test could satisfy this one's check.
  void SetUp() override {
    ScreenTest::SetUp();
    ui::Toast::dismiss();
    launcher = std::make_shared<UrlRecorder>();
    // The name is freed before the recorder takes it, so links launched by the page end up in this
    // test's list.
    engine::plugins().unregisterPlugin("url_launcher");
    engine::plugins().registerPlugin("url_launcher", launcher);
  }
  // Undoes the set-up before the base class takes the screen down, so the registry keeps no hold
  // on this test's recorder.
  void TearDown() override {
    engine::plugins().unregisterPlugin("url_launcher");
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // Empty text when no toast is up, so a missing message fails the comparison instead of reading
  // through a null pointer.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }
  std::shared_ptr<UrlRecorder> launcher;
};

TEST_F(RollPdf, OneEightyMillimetrePageInReceiptTexts) {
  const QByteArray pdf = records::orderReceiptPdf(creditNote(), company(), "en");
  const QString path = records_test::writeTemp(pdf, "roll_cn_test.pdf");
  const QString info = records_test::pdfInfo(path);
  // 80 mm is 80 / 25.4 * 72 = 226.77 points. The height is left open because it follows the
  // content.
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+226\\.77 x \\d+"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
  const QString text = records_test::pdfText(path);
  // The receipt is checked in pieces, since the text tool decides for itself where lines break.
  // 100.00 is the unit price 118 less its tax of 18, and 200.00 is that price for two.
  for (const char* shown : {"[ CREDIT NOTE ]",
                            "Al Noor Trading",
                            "VAT: 1234",
                            "Credit Note No",
                            "CN-X",
                            "Invoice cancelled",
                            "Original invoice",
                            "Cancellation of invoice",
                            "Customer Info:",
                            "Karak Tea",
                            "100.00",
                            "200.00",
                            "Taxable Amount",
                            "VAT AMOUNT",
                            "36.00",
                            "Total Credit",
                            "SAR236.00",
                            "TWO HUNDRED",
                            "INVOICE",
                            "Scan to verify invoice details",
                            "Thank you!"})
    EXPECT_TRUE(text.contains(shown)) << shown << "\n" << text.toStdString();
  // pdffonts lists the fonts the file itself uses, so the slanted text must come from the real
  // oblique face and not from an upright one drawn at an angle.
  const QString fonts = records_test::runTool("pdffonts", {path});
  EXPECT_TRUE(fonts.contains("DejaVuSans-Oblique")) << fonts.toStdString();

  // Four pixels per point make the page about 907 pixels wide, which leaves the QR symbol large
  // enough to decode from the picture.
  const QImage page = records_test::renderPage(pdf, 0, 4);
  records_test::savePicture(page, "order_roll_pdf_credit_note_en");
  const QStringList codes = test_support::readQrCodes(page);
  // An assertion that stops the test, because front() on an empty list would be invalid.
  ASSERT_EQ(codes.size(), 1);
  EXPECT_TRUE(codes.front().startsWith("{\"type\":\"RECEIPT\",\"invoice\":\"CN-X\""))
      << codes.front().toStdString();
}

TEST_F(RollPdf, ALocalInvoiceNumberPrintsWholeInsideTheMargins) {
  // The numbering's local form: "INV-LW", 32 hex digits, "-", a counter.
  const char* local = "INV-LW0123456789ABCDEF0123456789ABCDEF-1234";
  struct Case {
    const char* language;
    Record order;
  };
  // The same long number goes through both kinds of document and, for the invoice, both writing
  // directions, since the label beside it differs in each.
  Record note = creditNote();
  note["id"] = local;
  for (const Case& c : {Case{"en", sale(local)}, Case{"ar", sale(local)}, Case{"en", note}}) {
    // The suffix keeps the two English documents apart, which would otherwise overwrite each
    // other's file and picture.
    const QString name = QStringLiteral("order_roll_pdf_local_number_%1%2")
                             .arg(c.language, records::isCreditNote(c.order) ? "_credit_note" : "");
    const QByteArray pdf = records::orderReceiptPdf(c.order, company(), c.language);
    const QString path = records_test::writeTemp(pdf, name + ".pdf");
    const QString text = records_test::pdfText(path);
    // A number broken over two lines would come back with a line feed inside it, so finding it
    // whole also shows that it was not wrapped.
    EXPECT_TRUE(text.contains(local)) << name.toStdString() << "\n" << text.toStdString();
    // Ink of the whole page inside its 8 pt side margins.
    const double scale = 4;
    const QImage page = records_test::renderPage(pdf, 0, scale);
    records_test::savePicture(page, name);
    const QRect ink = records_test::inkIn(page, 0, page.height());
    // One pixel of slack is left for soft glyph edges: 8 * 4 - 1 = 31 on the left and (226.77 - 8)
    // * 4 + 1, cut to 876, on the right. A blank page gives an empty rectangle whose left is 0, so
    // it fails here as well.
    EXPECT_GE(ink.left(), int(8 * scale) - 1) << name.toStdString();
    EXPECT_LE(ink.right(), int((226.77 - 8) * scale) + 1) << name.toStdString();
  }
}

TEST_F(RollPdf, TaxRowsAndCharges) {
  Record order = sale();
  // A zero tax swaps the taxable and tax rows for a single subtotal. The round-off prints with its
  // own sign, the write-off is stored positive and printed as a deduction, and a service charge of
  // 0 gets no row.
  order["taxTotal"] = 0;
  order["roundOff"] = -0.4;
  order["writeOffAmount"] = 5;
  order["serviceCharge"] = 0;
  QString text = records_test::pdfText(
      records_test::writeTemp(records::orderReceiptPdf(order, company(), "en"), "roll_notax.pdf"));
  EXPECT_TRUE(text.contains("Sub Total Amount"));
  EXPECT_FALSE(text.contains("VAT AMOUNT"));
  EXPECT_FALSE(text.contains("Taxable Amount"));
  EXPECT_TRUE(text.contains("-0.40"));
  EXPECT_TRUE(text.contains("- 5.00"));
  EXPECT_FALSE(text.contains("Service Charge"));
  Record gst = company();
  // Written in mixed case here and in lower case in the preview page's test: the name is
  // recognised either way.
  gst["taxName"] = "Gst";
  text = records_test::pdfText(
      records_test::writeTemp(records::orderReceiptPdf(sale(), gst, "en"), "roll_gst.pdf"));
  EXPECT_TRUE(text.contains("CGST Amount")) << text.toStdString();
  // The tax of 36 is halved into two rows of 18.00. A count of exactly two also shows that the
  // line's own tax of 18 is not printed.
  EXPECT_EQ(text.count("18.00"), 2);
  // Arabic runs right to left and still prints.
  const QByteArray arabic = records::orderReceiptPdf(sale(), company(), "ar");
  records_test::savePicture(records_test::renderPage(arabic, 0, 3), "order_roll_pdf_invoice_ar");
  EXPECT_EQ(records_test::pageCount(arabic), 1);
}

TEST_F(RollPdf, AnOrderWithoutTheKeysOfTheLayoutFails) {
  // One key is taken away at a time from a fresh sale, so each is shown to be required by itself.
  // The layout throws rather than printing a receipt with a gap, and a caller has to catch that.
  for (const char* key : {"timestamp", "finalTotal", "taxableTotal", "cart"}) {
    Record order = sale();
    order.erase(key);
    EXPECT_THROW(records::orderReceiptPdf(order, company(), "en"), std::runtime_error) << key;
  }
  Record phone = sale();
  // The phone may be missing, as in the other tests, but when present it must be text; a number is
  // refused, not converted.
  phone["customerPhone"] = 5;
  EXPECT_THROW(records::orderReceiptPdf(phone, company(), "en"), std::runtime_error);
}

TEST_F(RollPdf, FileNamesKeepOnlySafeCharacters) {
  struct Case {
    Record order;
    const char* name;
  };
  // Each unwanted character becomes one underscore. In "../x" both dots and the slash are
  // replaced, and with the underscore after "Invoice" that makes four in a row.
  for (const Case& c : {Case{creditNote(), "Credit_Note_CN-X.pdf"}, Case{sale("A/B:1"), "Invoice_A_B_1.pdf"},
                        Case{sale("../x"), "Invoice____x.pdf"}, Case{sale("C\\D"), "Invoice_C_D.pdf"}})
    EXPECT_EQ(records::orderPdfFileName(c.order), c.name);
  // The slash in the id must not turn into a folder: the file has to lie directly in the documents
  // folder.
  const QString path = records::orderPdfPath(sale("A/B:1"));
  EXPECT_EQ(
      QFileInfo(path).absolutePath(),
      QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
  const QString text = records_test::pdfText(
      records_test::writeTemp(records::orderReceiptPdf(sale("A/B:1"), company(), "en"), "roll_id.pdf"));
  EXPECT_TRUE(text.contains("A/B:1")) << "the document keeps the raw id";
}

TEST_F(RollPdf, ABlankPhoneSharesTheDocumentsFileAtOnce) {
  // The recorder must be in place before the page is asked to share, or the request would go past
  // it.
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  auto* page = new OrderConfirmation(creditNote(), company());
  (void)nav->push(page);
  // Runs the page's asynchronous share to its end, so the recorder can be read afterwards. The
  // short wait that follows lets queued events through.
  test_support::runTask(page->shareOrder());
  QTest::qWait(20);
  ASSERT_EQ(share->shared.size(), 1);
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The shared path is the saved file itself, with the name that orderPdfFileName gives for this
  // credit note.
  EXPECT_EQ(share->shared.front(), QDir(docs).absoluteFilePath("Credit_Note_CN-X.pdf"));
  EXPECT_TRUE(QFileInfo::exists(page->savedPdf()));
  EXPECT_EQ(records::shareText(creditNote(), company()),
            "Credit Note #CN-X from Al Noor Trading\nTotal Credit: SAR236.00");
  EXPECT_EQ(records::shareSubject(creditNote()), "Credit Note #CN-X");
}

TEST_F(RollPdf, TheChatLinkCarriesTheBillSummary) {
  Record order = creditNote();
  order["customerPhone"] = "98765 43210";
  const QString message = records::chatMessage(order, company());
  // Splitting at the line feeds makes the blank lines visible as empty entries. The asterisks are
  // WhatsApp's marks for bold text.
  EXPECT_EQ(message.split('\n'),
            (QStringList{"Hello Sara,", "", "Here are your Credit Note details from *Al Noor Trading*:", "",
                         "Credit Note No: CN-X", "Original invoice: X", "Total Credit: *SAR236.00*", "",
                         "Thank you for visiting us!"}));
  const QUrl link = records::chatLink("https://wa.me/", order, company());
  // The expected link is put together by hand: 91 goes before the ten digits, and the characters
  // in the second argument stay unencoded, so the bold marks remain plain asterisks.
  const QString expected =
      "https://wa.me/919876543210?text=" + QString::fromLatin1(QUrl::toPercentEncoding(message, "!*'()"));
  // Compared in fully encoded form, because Qt's default text form of a link decodes part of it
  // and would hide a wrong encoding.
  EXPECT_EQ(link.toString(QUrl::FullyEncoded), expected);
  EXPECT_TRUE(link.toString(QUrl::FullyEncoded).contains("%0A")) << "line feeds are encoded";

  struct Phone {
    const char* typed;
    const char* digits;
  };
  // Everything but digits is dropped first. Ten digits then get 91 in front, while twelve stay as
  // they are, whether they begin with 91 or with 0. Text without digits gives an empty number.
  for (const Phone& p : {Phone{"98765 43210", "919876543210"}, Phone{"+91 98765 43210", "919876543210"},
                         Phone{"098765432101", "098765432101"}, Phone{"abc", ""}})
    EXPECT_EQ(records::chatPhone(p.typed), p.digits) << p.typed;

  Record nameless = sale();
  nameless.erase("customerName");
  EXPECT_TRUE(records::chatMessage(nameless, company()).startsWith("Hello Customer,\n"));
  EXPECT_TRUE(records::chatMessage(sale(), company()).contains("Total Amount: *SAR236.00*"));
}

TEST_F(RollPdf, TheChatOpensOnlyAnHttpsBase) {
  Record order = sale();
  order["customerPhone"] = "0501234567";
  auto* page = new OrderConfirmation(order, company());
  (void)nav->push(page);
  EXPECT_EQ(records::chatBase(), "https://wa.me/") << "the default";
  test_support::runTask(page->openChat());
  ASSERT_EQ(launcher->opened.size(), 1);
  // The start is enough here, as the full message and its encoding are compared in the test
  // before.
  EXPECT_TRUE(launcher->opened.front()
                  .toString(QUrl::FullyEncoded)
                  .startsWith("https://wa.me/910501234567?text=Hello%20Sara%2C"));

  // Removes the saved base however the test ends, so later tests find the default link again.
  const auto restore = qScopeGuard([] { platform::Preferences::remove(records::kChatBaseKey); });
  for (const char* base : {"http://wa.me/", "javascript:alert(1)//", ""}) {
    platform::Preferences::setString(records::kChatBaseKey, base);
    // The message is the same for each base, so the old toast has to go first; otherwise it would
    // answer for the next attempt.
    ui::Toast::dismiss();
    test_support::runTask(page->openChat());
    EXPECT_EQ(toast(), "Could not open WhatsApp.") << base;
  }
  // Still the one link from the default base: none of the refused bases reached the launcher.
  EXPECT_EQ(launcher->opened.size(), 1);
  platform::Preferences::setString(records::kChatBaseKey, "https://chat.example.com/send/");
  // The saved base is https this time, so what stands in the way is the launcher's own answer that
  // it cannot open the link.
  launcher->can = false;
  test_support::runTask(page->openChat());
  EXPECT_EQ(toast(), "Could not open WhatsApp.");
}

TEST_F(RollPdf, PrintingWithoutAPrinterSaysSo) {
  auto* page = new OrderConfirmation(sale(), company());
  (void)nav->push(page);
  test_support::runTask(page->printOrder());
  EXPECT_EQ(toast(), "Printer not configured");
}

TEST_F(RollPdf, AThreeHundredLineRollIsOnePage) {
  // The cart is replaced but the totals stay those of the small sale; the length of the roll is
  // what matters here.
  Record order = sale();
  Record cart = Record::object();
  for (int i = 0; i < 300; ++i)
    cart[std::to_string(i)] = Record{{"name", "Item " + std::to_string(i)}, {"price", 10}, {"quantity", 1}};
  order["cart"] = cart;
  const QByteArray pdf = records::orderReceiptPdf(order, company(), "en");
  EXPECT_EQ(records_test::pageCount(pdf), 1);
  const QString text = records_test::pdfText(records_test::writeTemp(pdf, "roll_300.pdf"));
  // Lines are numbered from 0, so 299 is the last one added, and finding it shows that the single
  // page holds the end of the cart too.
  EXPECT_TRUE(text.contains("Item 299"));
}

}  // namespace order_confirmation_pdf_test
