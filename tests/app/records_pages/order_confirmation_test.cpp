// The invoice preview page: what the on-screen receipt says for invoices
// and credit notes, the e-invoice card and its states, the QR symbol read
// back from the page, the re-read on a raise of the queue's counter, the
// manual send, the single pop, and its pictures in English and Arabic.

#include <tests/support/in_language.h>
#include <tests/support/qr_reader.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <app/core/failure.h>
#include <app/records/order_confirmation_pdf.h>
#include <app/records_pages/invoice_send.h>
#include <app/records_pages/order_confirmation.h>
#include <app/store/order.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace order_confirmation_test {

using records::OrderConfirmation;
using store::Record;

// The tax number "1234" is not a valid VAT number, and the QR test below depends on that: with it
// the page falls back to the information JSON.
Record company() {
  return Record{{"name", "Al Noor Trading"}, {"address", "King Fahd Road, Riyadh"},
                {"phone", "0501234567"},     {"email", "info@alnoor.sa"},
                {"taxNo", "1234"},           {"taxName", "VAT"},
                {"currencySymbol", "SAR"}};
}

// The amounts fit together: 115 with 15 tax inside is 100 net, so two make 200 taxable, 30 tax and
// 230 in total. No e-invoice keys are set, which is the "not reported" state until a test adds
// some.
Record sale(const char* id = "X") {
  return Record{
      {"id", id},
      {"timestamp", 1765620000000000LL},
      {"paymentStatus", "Paid"},
      {"waiter", "Omar"},
      {"customerName", "Sara"},
      {"taxableTotal", 200},
      {"taxTotal", 30},
      {"finalTotal", 230},
      {"cart",
       {{"1",
         {{"name", "Karak Tea"}, {"price", 115}, {"tax", 15}, {"taxType", "inclusive"}, {"quantity", 2}}}}}};
}

// Keeps the paid status and the waiter of the sale, so a test can show that the credit note layout
// leaves the status out.
Record creditNote() {
  Record cn = sale("CN-X");
  cn["documentType"] = "creditNote";
  cn["originalInvoiceId"] = "X";
  return cn;
}

class OrderPreview : public test_support::ScreenTest {
 protected:
  // A fixed size keeps the layout and the pictures the same from run to run. The plain widget goes
  // in first so that a preview page has something beneath it to go back to.
  void SetUp() override {
    ScreenTest::SetUp();
    nav->resize(480, 1400);
    base = new QWidget;
    (void)nav->push(base);
    ui::Toast::dismiss();
  }
  void TearDown() override {
    // The replaced sender lives outside the fixture, and the one set below holds a reference to a
    // local variable of its test. It must be cleared before another test can send.
    records::setSendNowForTesting({});
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // The short wait runs the event loop, so the page is laid out and shown before its texts are
  // read or its widgets grabbed. The navigator takes the page, and the pointer returned is for
  // looking at it; nothing here deletes it.
  OrderConfirmation* open(const Record& order, const Record& account = company()) {
    auto* page = new OrderConfirmation(order, account);
    (void)nav->push(page);
    QTest::qWait(30);
    return page;
  }
  // Gives empty text when no toast is up, so the comparison fails cleanly instead of following a
  // null pointer.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }
  QWidget* base = nullptr;
};

TEST_F(OrderPreview, ACreditNoteReadsAsOne) {
  OrderConfirmation* page = open(creditNote());
  for (const char* shown :
       {"Credit Note Receipt", "[ Credit Note ]", "Original invoice: X", "Reason: Cancellation of invoice",
        "Credit Note No: CN-X", "Invoice cancelled", "Total Credit", "SAR230.00",
        "Customer Info:", "Name: ", "Sara", "100.00", "200.00", "Thank you!"})
    EXPECT_TRUE(test_support::showsText(page, shown)) << shown;
  // The sale behind the note is marked Paid, so the row is missing by design of the layout and not
  // for want of a value.
  EXPECT_FALSE(test_support::showsText(page, "Status: "));
  // Opened on top of the credit note. The texts are looked up within the given page, so the one
  // below cannot supply them.
  OrderConfirmation* invoice = open(sale());
  for (const char* shown : {"Print Preview", "[ Invoice ]", "Bill No: X", "Status: Paid", "User: Omar",
                            "Grand Total", "VAT Amount", "VAT: 1234, "})
    EXPECT_TRUE(test_support::showsText(invoice, shown)) << shown;
}

TEST_F(OrderPreview, LinePricesLoseAnInclusiveTax) {
  struct Case {
    double price, tax, quantity;
    const char* type;
    double unit, amount;
  };
  // An inclusive price gives up its tax: (115 - 15) * 2 = 200. An exclusive one stays as it is:
  // 115 * 2 = 230. The case without a type expects the inclusive result, and a quantity of 1.5 at
  // 10 gives 15.
  for (const Case& c : {Case{115, 15, 2, "inclusive", 100, 200}, Case{115, 15, 2, "exclusive", 115, 230},
                        Case{118, 18, 2, "inclusive", 100, 200}, Case{118, 18, 2, "", 100, 200},
                        Case{10, 0, 1.5, "exclusive", 10, 15}}) {
    Record line{{"price", c.price}, {"tax", c.tax}, {"quantity", c.quantity}};
    // An empty type in the table means that the key is left out of the line, so that case tests a
    // missing tax type and not a blank one.
    if (*c.type) line["taxType"] = c.type;
    const records::LineFigures f = records::lineFigures(line);
    // This comparison allows for rounding in the last bits, which a subtraction or a product of
    // doubles can leave.
    EXPECT_DOUBLE_EQ(f.unitPrice, c.unit) << c.price << " " << c.type;
    EXPECT_DOUBLE_EQ(f.amount, c.amount) << c.price << " " << c.type;
  }
  Record exclusive = sale();
  exclusive["cart"]["1"]["taxType"] = "exclusive";
  OrderConfirmation* page = open(exclusive);
  EXPECT_TRUE(test_support::showsText(page, "115.00"));
  EXPECT_TRUE(test_support::showsText(page, "230.00"));
}

TEST_F(OrderPreview, AGstNameSplitsTheTaxInHalves) {
  Record account = company();
  account["taxName"] = "gst";
  Record order = sale();
  // The total of 10 is split into two rows of 5.00, one for each half of the tax.
  order["taxTotal"] = 10;
  OrderConfirmation* page = open(order, account);
  EXPECT_TRUE(test_support::showsText(page, "CGST Amount"));
  EXPECT_TRUE(test_support::showsText(page, "SGST Amount"));
  EXPECT_EQ(test_support::visibleTexts(page).count("5.00"), 2);
}

TEST_F(OrderPreview, TheEInvoiceStates) {
  // A null pointer in the first three fields leaves that key out of the order, so missing values
  // are tested as well as set ones.
  struct Case {
    const char* status;
    const char* queue;
    const char* error;
    const char* title;
    const char* detail;
  };
  // The order of precedence is what counts. A waiting queue entry turns a failed status into
  // "queued", but a reported status wins over a waiting entry. A failure shows its own error, or a
  // general text when none is saved. With no status, the queue's "sending" decides, and with
  // neither key the document reads as not reported.
  for (const Case& c :
       {Case{"production_failed", "pending", nullptr, "QUEUED FOR ZATCA",
             "Saved safely; it will send automatically when online"},
        {"production_failed", "failed", "Invalid signature", "ZATCA REPORT FAILED", "Invalid signature"},
        {"reporting_failed", nullptr, nullptr, "ZATCA REPORT FAILED", "Submission failed"},
        {"reported", "pending", nullptr, "ZATCA REPORTED", "Accepted by the ZATCA server"},
        {"simulation_reported", nullptr, nullptr, "ZATCA SIMULATION REPORTED",
         "Accepted by the FATOORA Simulation server"},
        {nullptr, "sending", nullptr, "SENDING TO ZATCA", "Secure submission is in progress"},
        {"sandbox_compliance_passed", nullptr, nullptr, "COMPLIANCE VALIDATED",
         "Validated for onboarding; not reported"},
        {nullptr, nullptr, nullptr, "NOT REPORTED TO ZATCA",
         "No successful ZATCA server response is saved"}}) {
    Record order = sale();
    if (c.status) order["zatcaStatus"] = c.status;
    if (c.queue) order["zatcaQueueStatus"] = c.queue;
    if (c.error) order["zatcaError"] = c.error;
    const records::ZatcaPresentation p = records::zatcaPresentation(order);
    EXPECT_EQ(p.title, c.title) << (c.status ? c.status : "-") << " " << (c.queue ? c.queue : "-");
    EXPECT_EQ(p.detail, c.detail) << c.title;
  }
  // The table above tests the wording alone; this part checks that the page puts it on its card
  // and that a failed document can be sent again by hand.
  Record failed = sale();
  failed["zatcaStatus"] = "production_failed";
  failed["zatcaQueueStatus"] = "failed";
  failed["zatcaError"] = "Invalid signature";
  OrderConfirmation* page = open(failed);
  EXPECT_TRUE(test_support::showsText(page->zatcaCard(), "ZATCA REPORT FAILED"));
  EXPECT_TRUE(test_support::showsText(page->zatcaCard(), "Invalid signature"));
  EXPECT_TRUE(page->sendButton());
}

TEST_F(OrderPreview, WithoutAValidVatNumberTheQrHoldsTheInformationJson) {
  OrderConfirmation* page = open(sale());
  EXPECT_FALSE(page->_hasCompliantZatcaQr());
  EXPECT_TRUE(test_support::showsText(page, "INVOICE"));
  QWidget* qr = page->findChild<QWidget*>("receiptQr");
  // Stops the test when the widget is not found, as the lines below read its size through the
  // pointer.
  ASSERT_TRUE(qr);
  // A white sheet four times the widget's size. The symbol goes on it at three times its size,
  // which leaves a border of half a widget on each side: a QR reader needs empty space around the
  // symbol to find it.
  QImage picture(qr->size() * 4, QImage::Format_RGB32);
  picture.fill(QColor(255, 255, 255));
  {
    // Scaled with Qt's default method, which repeats pixels without blending them, so the edges of
    // the squares stay sharp.
    QImage grabbed = qr->grab().toImage().scaled(qr->size() * 3);
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the picture is read.
    QPainter(&picture).drawImage(qr->width() / 2, qr->height() / 2, grabbed);
  }
  const QStringList codes = test_support::readQrCodes(picture);
  ASSERT_EQ(codes.size(), 1);
  EXPECT_TRUE(codes.front().startsWith("{\"type\":\"RECEIPT\",\"invoice\":\"X\""))
      << codes.front().toStdString();
  // What a scanner reads must be the very text the page holds, not just something that starts like
  // it.
  EXPECT_EQ(codes.front(), page->_zatcaQrData());
}

TEST_F(OrderPreview, ACounterRaiseRereadsTheStoredOrder) {
  Record stored = sale();
  stored["zatcaQueueStatus"] = "pending";
  // The page reads the order again by its id, so the order has to be in the store before a raise
  // can find it.
  ASSERT_TRUE(store::Order::add(stored));
  OrderConfirmation* page = open(stored);
  EXPECT_TRUE(test_support::showsText(page->zatcaCard(), "QUEUED FOR ZATCA"));
  // Two raises at once: the reads may end in any order, the newest wins.
  Q_EMIT zatca::ZatcaSubmissionQueue::events().changeCounter(1);
  // The queue saves the outcome, then raises its counter.
  ASSERT_TRUE(store::Order::saveEInvoiceState(
      "X", Record{{"zatcaStatus", "reported"}, {"zatcaQueueStatus", "sent"}}));
  // The state is saved before this raise. The other way round, the read could still find "pending"
  // and nothing would prompt another.
  Q_EMIT zatca::ZatcaSubmissionQueue::events().changeCounter(1);
  // Goes on as soon as the state arrives and gives up after three seconds, so a slow machine does
  // not fail the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->_isZatcaReported(); }, 3000));
  // Gives a slow first read time to arrive. It may carry the old "pending" state, and the page
  // must then ignore it.
  QTest::qWait(200);
  EXPECT_TRUE(page->_isZatcaReported()) << "no earlier read replaced the newer state";
  EXPECT_TRUE(test_support::showsText(page->zatcaCard(), "ZATCA REPORTED"));
  EXPECT_EQ(page->sendButton(), nullptr) << "a reported document has no send button";
  const auto shot = takeScreenshot(page->zatcaCard(), "order_confirmation_reported_card");
  // More than 20 pixels of the success colour: enough to tell the changed card from a stray dot.
  EXPECT_GT(shot.pixelsOf(ui::Palette::messageSuccess), 20) << "the card turns green";
}

TEST_F(OrderPreview, TheManualSendToastsTheBareOutcome) {
  int calls = 0;
  // Stands in for the real sending, so nothing leaves the machine. Order X is refused with an
  // exception, and another id comes back as reported.
  records::setSendNowForTesting([&calls](QString id) -> QCoro::Task<Record> {
    ++calls;
    if (id == "X")
      throw core::Failure(core::FailureKind::Refused,
                          "ZATCA Phase 2 is not enabled. Complete ZATCA settings first.");
    // The bytes made from the id last until the end of this statement, which is long enough
    // because the record keeps its own copy of the text.
    Record r = sale(id.toUtf8().constData());
    r["zatcaStatus"] = "reported";
    co_return r;
  });
  OrderConfirmation* page = open(sale());
  test_support::runTask(page->_sendToZatca());
  // The toast carries the message of the failure as it is, with no prefix or error kind added.
  EXPECT_EQ(toast(), "ZATCA Phase 2 is not enabled. Complete ZATCA settings first.");
  // The sending flag must fall after a failure too; left up, it would leave the page looking busy
  // with no send running.
  EXPECT_FALSE(page->isSending());
  EXPECT_TRUE(page->sendButton());
  OrderConfirmation* other = open(sale("Y"));
  test_support::runTask(other->_sendToZatca());
  EXPECT_EQ(toast(), "Invoice successfully reported to ZATCA.");
  // The page takes over the record that the send returned, and a reported document offers no
  // further sending.
  EXPECT_EQ(other->sendButton(), nullptr);
  // One call for each of the two sends, so neither the failure nor the success led to a second
  // try.
  EXPECT_EQ(calls, 2);
}

TEST_F(OrderPreview, BackTappedTwicePopsOnce) {
  // A widget of its own below the page, so the test can tell by identity what a single pop
  // uncovers.
  QWidget* under = new QWidget;
  (void)nav->push(under);
  OrderConfirmation* page = open(sale());
  const int depth = nav->depth();
  // The first tap may already have deleted the page. The guarded pointer turns null in that case,
  // and the second tap is then skipped.
  QPointer<OrderConfirmation> guarded(page);
  QTest::mouseClick(page->backButton(), Qt::LeftButton);
  if (guarded) {
    // The page marks itself as leaving on the first tap, and that mark is what makes the second
    // call do nothing.
    EXPECT_TRUE(guarded->isLeaving());
    guarded->_handleBack();
  }
  QTest::qWait(30);
  // Two pops would end at depth - 2 with the fixture's base widget on top.
  EXPECT_EQ(nav->depth(), depth - 1);
  EXPECT_EQ(nav->top(), under);
  // A pop asked from outside is refused and goes through the page's own.
  OrderConfirmation* again = open(sale());
  // The answer is true because the request was dealt with, although it is the page itself that
  // does the popping.
  EXPECT_TRUE(nav->maybePop());
  QTest::qWait(30);
  EXPECT_EQ(nav->top(), under);
  (void)again;
}

TEST_F(OrderPreview, ALocalNumberShowsWholeInsideTheReceipt) {
  // The numbering's local form: "INV-LW", 32 hex digits, "-", a counter.
  const char* local = "INV-LW0123456789ABCDEF0123456789ABCDEF-1234";
  for (const char* code : {"en", "ar"}) {
    // Declared before the page is opened, so the language is in force while the page builds its
    // texts and its direction.
    test_support::InLanguage language(code);
    OrderConfirmation* page = open(sale(local));
    test_support::settle();
    EXPECT_TRUE(takeScreenshot(page, QStringLiteral("order_confirmation_local_number_") + code).saved());
    // Two widgets work together: the label carries the whole text, while the second one shows the
    // bare number on its own line when it is too long to sit beside the label.
    auto* label = page->receipt()->findChild<ui::Text*>("billNumber");
    auto* number = page->receipt()->findChild<ui::Text*>("wholeNumber");
    ASSERT_TRUE(label && number);
    EXPECT_TRUE(label->shownText().contains(local)) << label->shownText().toStdString();
    EXPECT_EQ(number->shownText(), local);
    ASSERT_TRUE(number->isVisible()) << code << ": the number on a line of its own";
    // The number's box is moved into the receipt's coordinates first; otherwise the two rectangles
    // could not be compared.
    const QRect box(number->mapTo(page->receipt(), QPoint(0, 0)), number->size());
    EXPECT_TRUE(page->receipt()->rect().contains(box)) << code;
    // Nothing cut at the end of the line, and the type still readable.
    const QImage drawn = number->grab().toImage();
    // The start values lie outside the picture on the opposite sides, so the first dark pixel
    // replaces all four. A right edge that is still -1 means that no ink was found.
    int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (qGray(drawn.pixel(x, y)) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    // Needed before the edge checks: with no ink at all, a right edge of -1 would pass the English
    // check for a number that was not drawn.
    ASSERT_GE(right, 0) << code;
    // The line starts at the start edge; its end must not touch the other.
    if (QString(code) == "ar")
      EXPECT_GT(left, 0) << code << ": cut at the left";
    else
      EXPECT_LT(right, drawn.width() - 1) << code << ": cut at the right";
    // The ink must cover at least nine pixel rows, so the number cannot be made to fit the line by
    // shrinking it until it is unreadable.
    EXPECT_GE(bottom - top, 8) << code << ": the digits are too small to read";
    // A short number stays beside its label.
    OrderConfirmation* shorter = open(sale("INV-17"));
    test_support::settle();
    // The widget exists in this case too but stays hidden, so it has to be tested for visibility
    // and not for presence.
    EXPECT_FALSE(shorter->receipt()->findChild<ui::Text*>("wholeNumber")->isVisible()) << code;
  }
}

TEST_F(OrderPreview, PicturesInEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    OrderConfirmation* page = open(creditNote());
    // The language code is part of the name, so the second turn of the loop does not overwrite the
    // first one's picture.
    const auto shot = takeScreenshot(page, QStringLiteral("order_confirmation_credit_note_") + code);
    EXPECT_TRUE(shot.saved());
    // The failed state is used for the invoice picture because it puts an error text on the
    // e-invoice card.
    Record order = sale();
    order["zatcaStatus"] = "production_failed";
    order["zatcaQueueStatus"] = "failed";
    order["zatcaError"] = "Invalid signature";
    OrderConfirmation* invoice = open(order);
    EXPECT_TRUE(takeScreenshot(invoice, QStringLiteral("order_confirmation_invoice_") + code).saved());
    if (QString(code) == "ar") {
      // Translated texts alone are not enough for Arabic: the page itself has to be mirrored.
      EXPECT_EQ(invoice->layoutDirection(), Qt::RightToLeft);
    }
  }
}

}  // namespace order_confirmation_test
