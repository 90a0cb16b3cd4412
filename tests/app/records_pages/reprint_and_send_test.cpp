// The records page's reprint (its design list, the account it prints with,
// the A4 and receipt choices) and its manual e-invoice send (one send per id
// at a time, its toasts).

#include <tests/app/a4/a4_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>

#include <app/a4_pages/a4_preview.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/core/failure.h>
#include <app/records_pages/invoice_send.h>
#include <app/records_pages/order_confirmation.h>
#include <app/records_pages/reprint_dialog.h>
#include <app/store/account.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QCoroTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace reprint_and_send_test {

using store::Record;

// A minimal stored sale. The default id "X" is the one the send toasts below name. The cart is an
// empty object rather than a missing key.
Record sale(const char* id = "X") {
  return Record{{"id", id},
                {"timestamp", 1765620000000000LL},
                {"finalTotal", 115},
                {"taxableTotal", 100},
                {"cart", Record::object()}};
}

// Fixture for tests that work on one page pushed on the navigator. The toast and the two testing
// hooks are reached through statics, so they outlive a test unless they are cleared here.
class Reprint : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Pushed rather than just shown: the tests compare nav->top() with this pointer to tell
    // whether a preview has opened or has closed again.
    page = new QWidget;
    (void)nav->push(page);
    // A toast left by an earlier test would otherwise be read by toast() as this test's result.
    ui::Toast::dismiss();
  }
  void TearDown() override {
    // The observer set in the A4 test writes to that test's locals through references, so it must
    // not stay installed once the test body has ended.
    a4::setA4PreviewObserverForTesting({});
    // The same holds for the send hook, which counts its calls in a local of the test.
    records::setSendNowForTesting({});
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // Gives an empty string when no toast is up, so comparing with "" checks that nothing was
  // announced.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }
  static QStringList labels(const std::vector<records::DesignChoice>& designs) {
    QStringList out;
    for (const auto& d : designs) out << d.label;
    return out;
  }
  QWidget* page = nullptr;
};

TEST_F(Reprint, TheDesignListAndACreditNote) {
  EXPECT_EQ(labels(records::reprintDesigns(sale())),
            (QStringList{"80 mm Receipt", "A4 Invoice 1 (Bilingual)", "A4 Invoice 2 (Detailed Tax)",
                         "A4 Invoice 3 (PDF)", "A4 Invoice 4", "A4 Invoice 5"}));
  // The same sale differs only in documentType, so the shorter list can come from nothing else: a
  // credit note keeps the receipt and loses the five A4 designs.
  Record cn = sale("CN-X");
  cn["documentType"] = "creditNote";
  EXPECT_EQ(labels(records::reprintDesigns(cn)), QStringList{"80 mm Receipt"});

  (void)records::askInvoiceDesign(page, records::reprintDesigns(sale()));
  // The QCoro task was started and its handle dropped. It is now suspended on the dialog, which
  // therefore has to be found from outside.
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(test_support::showsText(dialog, "Select invoice design"));
  EXPECT_TRUE(takeScreenshot(dialog, "reprint_design_dialog_en").saved());
  // Ends the waiting task and keeps the dialog from being found by a later waitForDialog().
  dialog->reject();
}

TEST_F(Reprint, TheCompanyIsLaidOverAStaffRecord) {
  // The staff record and the profile share the keys id and name. The role exists only in the staff
  // record and the tax number only in the profile, so the result shows both the overlay and what
  // survives it.
  const Record staff{{"id", "W7"}, {"name", "Omar"}, {"role", "waiter"}, {"pin", "1234"}};
  const Record profile{{"id", "A1"}, {"name", "Al Noor Trading"}, {"taxNo", "300000000000003"}};
  const Record printing = records::accountForPrinting(staff, std::nullopt, profile);
  EXPECT_EQ(store::text(printing, "name"), "Al Noor Trading");
  EXPECT_EQ(store::text(printing, "taxNo"), "300000000000003");
  EXPECT_EQ(store::text(printing, "role"), "waiter") << "keys found only in the copy stay";
  // With the same id on both sides, the stored record is laid over the copy in hand: "$" in the
  // copy gives way to "SAR".
  const Record stored{{"id", "A1"}, {"currencySymbol", "SAR"}};
  const Record owner =
      records::accountForPrinting(Record{{"id", "A1"}, {"currencySymbol", "$"}}, stored, std::nullopt);
  EXPECT_EQ(store::text(owner, "currencySymbol"), "SAR") << "stored values win";
}

TEST_F(Reprint, DismissingTheDialogDoesNothing) {
  (void)records::reprintOrder(page, Record{{"name", "Omar"}}, sale());
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  dialog->reject();
  // Lets the resumed task run to its end. Checked straight after reject(), a late toast or a newly
  // pushed page would go unnoticed.
  QTest::qWait(50);
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(nav->top(), page);
}

TEST_F(Reprint, AnA4ChoiceOpensTheDesignWithTheCompany) {
  Record profile = test_support::accountRecord();
  profile["name"] = "Al Noor Trading";
  // The company has to be in the account store, because reprintOrder is handed only the waiter's
  // record. The name seen later can come from nowhere else.
  ASSERT_TRUE(store::Account::add(profile));
  QString design;
  Record seen;
  // Records what the preview was given. The captured locals are declared above the hook and
  // outlive the waits below.
  a4::setA4PreviewObserverForTesting([&](const QString& d, const Record& account, const Record&) {
    design = d;
    seen = account;
  });
  (void)records::reprintOrder(page, Record{{"id", "W7"}, {"name", "Omar"}, {"role", "waiter"}}, sale());
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  a4_test::PdfRenderScope renderer;
  // The button's object name is "design_" followed by the design id, and the same id "a4_3"
  // reaches the observer.
  QTest::mouseClick(dialog->findChild<QPushButton*>("design_a4_3"), Qt::LeftButton);
  a4::A4PreviewPage* preview = nullptr;
  // The condition assigns preview on each poll. The cast gives null while another page is on top,
  // so the pointer is usable once the wait succeeds. The limit is longer than the 3000 ms used for
  // the receipt preview.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (preview = qobject_cast<a4::A4PreviewPage*>(nav->top())) != nullptr; }, 10000));
  EXPECT_EQ(preview->title()->shownText(), "A4 Invoice 3 Preview");
  EXPECT_EQ(design, "a4_3");
  EXPECT_EQ(store::text(seen, "name"), "Al Noor Trading");
  preview->closeButton()->click();
  // Closing must lead back to the records page itself, and the empty toast below shows that
  // leaving the preview is not announced as a result or an error.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == page; }, 3000));
  EXPECT_EQ(toast(), "");
}

TEST_F(Reprint, TheReceiptChoiceOpensThePreview) {
  (void)records::reprintOrder(page, Record{{"name", "Al Noor"}}, sale());
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_TRUE(dialog);
  QTest::mouseClick(dialog->findChild<QPushButton*>("design_receipt"), Qt::LeftButton);
  // The receipt choice leads to a confirmation page on the navigator. It must hold the same order
  // and, with no other company stored by this test, the name that was passed in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<records::OrderConfirmation*>(nav->top()); }, 3000));
  auto* preview = qobject_cast<records::OrderConfirmation*>(nav->top());
  EXPECT_EQ(store::text(preview->order(), "id"), "X");
  EXPECT_EQ(store::text(preview->account(), "name"), "Al Noor");
}

TEST_F(Reprint, ARemoteRowOffersNothing) {
  Record remote = sale();
  // This one flag separates the row from an ordinary sale, for which the earlier tests do get a
  // dialog.
  remote["_frRemoteSnapshot"] = true;
  (void)records::reprintOrder(page, Record::object(), remote);
  // Absence can only be checked after giving the event loop time to show a dialog.
  QTest::qWait(50);
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
}

// ---- the manual send

QCoro::Task<> later(int ms) {
  // The timer is a local of the coroutine, so it lives in the coroutine's frame and survives the
  // suspension until it fires.
  QTimer timer;
  timer.setSingleShot(true);
  // Started before it is awaited, because QCoro does not suspend on a timer that is not running.
  timer.start(ms);
  auto waiting = qCoro(timer).waitForTimeout();
  co_await waiting;
}

TEST_F(Reprint, TwoQuickSendsMakeOneSend) {
  int calls = 0;
  // The id is taken by value because the body uses it again after its wait, when a reference to
  // the caller's string could have ended.
  records::setSendNowForTesting([&calls](QString id) -> QCoro::Task<Record> {
    ++calls;
    // Keeps the first send in flight for 50 ms, long enough for the second call to meet it.
    auto waiting = later(50);
    co_await waiting;
    Record r = sale(id.toUtf8().constData());
    // The reply is neither reported nor failed but pending, which selects the "remains safely
    // queued" toast.
    r["zatcaQueueStatus"] = "pending";
    co_return r;
  });
  // The host holds a pointer to this set, so the set must outlive both tasks. It is the shared
  // state that makes a second send for the same id recognisable.
  QSet<QString> sending;
  int redraws = 0, reloads = 0;
  records::InvoiceSendHost host{page, &sending, [&redraws] { ++redraws; },
                                [&reloads]() -> QCoro::Task<> {
                                  ++reloads;
                                  co_return;
                                }};
  auto first = records::sendInvoiceNow(host, sale());
  // The id is already in the set when the call returns, before the event loop has run. Were it
  // added later, a quick second click could slip past the check.
  EXPECT_TRUE(sending.contains("X"));
  auto second = records::sendInvoiceNow(host, sale());
  // The second task is run first, while the first may still be waiting on its timer. It must end
  // without calling the send hook, so calls stays at 1.
  test_support::runTask(std::move(second));
  test_support::runTask(std::move(first));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(sending.isEmpty());
  // Two redraws for both calls together, matching the two changes of the set: X goes in and X
  // comes out.
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(toast(), "Invoice X remains safely queued.");
}

TEST_F(Reprint, SendToasts) {
  QSet<QString> sending;
  // Both callbacks are empty here, so sendInvoiceNow has to cope with a host that gives neither a
  // redraw nor a reload.
  records::InvoiceSendHost host{page, &sending, {}, {}};
  struct Case {
    const char* id;
    const char* toast;
  };
  // The id picks the outcome: X is reported, BAD comes back with an error text in the record, GONE
  // and OFF throw. A returned error and both kinds of thrown failure must show their text
  // unchanged.
  records::setSendNowForTesting([](QString id) -> QCoro::Task<Record> {
    if (id == "GONE")
      throw core::Failure(core::FailureKind::Refused, "Invoice GONE was not found on this device.");
    if (id == "OFF")
      throw core::Failure(core::FailureKind::Failed,
                          "ZATCA Phase 2 is not enabled. Complete ZATCA settings first.");
    Record r = sale(id.toUtf8().constData());
    if (id == "X") r["zatcaStatus"] = "reported";
    if (id == "BAD") r["zatcaError"] = "Invalid signature";
    co_return r;
  });
  for (const Case& c : {Case{"X", "Invoice X was reported to ZATCA."}, Case{"BAD", "Invalid signature"},
                        Case{"GONE", "Invoice GONE was not found on this device."},
                        Case{"OFF", "ZATCA Phase 2 is not enabled. Complete ZATCA settings first."}}) {
    // Without this a case that shows no toast could pass or fail on the message of the case before
    // it.
    ui::Toast::dismiss();
    test_support::runTask(records::sendInvoiceNow(host, sale(c.id)));
    EXPECT_EQ(toast(), c.toast) << c.id;
    // The id must leave the set after a failure too, or that invoice would be treated as still
    // being sent.
    EXPECT_TRUE(sending.isEmpty());
  }
  // A remote row ends silently: the hook would accept the id "R", but no toast may appear.
  Record remote = sale("R");
  remote["_frRemoteSnapshot"] = true;
  ui::Toast::dismiss();
  test_support::runTask(records::sendInvoiceNow(host, remote));
  EXPECT_EQ(toast(), "");
}

}  // namespace reprint_and_send_test
