// The invoice exchange screen over a fake device-sync service: what it
// lists, that receiving never pushes, the confirmation before a send, and
// the controls while a run is under way.

#include <app/cloud/invoice_exchange.h>
#include <app/cloud_pages/invoice_exchange_page.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace exchange_screen_test {

using cloud::InvoiceExchangeService;
using test_support::GatewayReply;

// SetUp stores a 40-character token under this key, and the scratch storage is made for this key
// alone.
const QString kDeviceTokenKey = QString::fromLatin1(sales::numbering::kDeviceTokenKey);
// The fake gateway is scripted and its requests are counted by these three paths. A path that no
// longer matched the service's would let the "nothing was pushed" checks pass without proving
// anything.
const QString kStatus = QStringLiteral("/internal/v1/device-sync/status");
const QString kPush = QStringLiteral("/internal/v1/device-sync/invoices/push");
const QString kPull = QStringLiteral("/internal/v1/device-sync/invoices/pull");

// Each test gets a gateway on this machine, a device token and the service reset to its start. A
// test adds its orders before open(), because the screen reads them as it loads.
class ExchangeScreen : public test_support::ScreenTest {
 protected:
  // The order matters: serve() needs the gateway's address, so it comes after the gateway is made.
  // GTEST_SKIP returns from here at once, and TearDown still runs with both pointers null.
  void SetUp() override {
    ScreenTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kDeviceTokenKey});
    secrets_->put(kDeviceTokenKey, QString(40, QLatin1Char('d')));
    gateway_ = std::make_unique<test_support::FakeGateway>();
    // The service is reached through static calls, so what it holds is not tied to one fixture and
    // has to be cleared before each test as well as after.
    InvoiceExchangeService::resetForTests();
    serve();
  }
  // Waits up to ten seconds for a run to end before anything is taken away, as a run still under
  // way would otherwise lose its gateway and its token halfway. Resetting a null pointer does
  // nothing, which covers a skipped test.
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor([] { return !InvoiceExchangeService::busy(); }, 10000));
    InvoiceExchangeService::resetForTests();
    gateway_.reset();
    secrets_.reset();
    ScreenTest::TearDown();
  }
  // Preferences are set after a language scope, which has its own file.
  void serve() {
    // Points the app at the fake gateway, whose address is known only once it has been made.
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    gateway_->on(
        "GET", kStatus,
        GatewayReply::json({{"protocol", 1}, {"slug", "retail-101"}, {"device", "retail-windows-101"}}));
    // Push is answered with success although no test here expects one, so an unwanted push shows
    // up as a recorded request, not as an upload error.
    gateway_->on("POST", kPush, GatewayReply::json({{"ok", true}}));
    // One row of the peer after seq 0; nothing after it.
    gateway_->on("GET", kPull, [](const test_support::GatewayRequest& r) {
      // The reply depends on the "after" value asked for: 0 gets the row with seq 1, while 1 or
      // more gets an empty array. A missing value converts to 0 and so gets the row too.
      store::Record rows = store::Record::array();
      if (r.query.queryItemValue("after").toLongLong() < 1)
        rows.push_back(
            {{"seq", 1},
             {"origin", "retail-android-101"},
             {"invoice",
              {{"id", "INV-A101-001"}, {"timestamp", 5}, {"paymentMethod", "Card"}, {"finalTotal", 42.5}}}});
      return GatewayReply::json({{"ok", true}, {"rows", rows}, {"more", false}});
    });
  }
  // Inserts all the orders in one transaction. The number is padded to three digits and also added
  // to the time, so i = 7 gives INV-W101-007 at kOrderTime + 7, and a higher number is a newer
  // invoice.
  static void addOrders(int count) {
    store::Transaction tx;
    for (int i = 1; i <= count; ++i) {
      const QString id = QStringLiteral("INV-W101-%1").arg(i, 3, 10, QLatin1Char('0'));
      store::Order::insertRow(
          tx.db(), id, test_support::orderRecord({.id = id, .timestamp = test_support::kOrderTime + i}));
    }
    tx.commit();
  }
  // Goes through the route, not the constructor, so the route is tested too. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  cloud::InvoiceExchangePage* open() {
    auto* page = qobject_cast<cloud::InvoiceExchangePage*>(ui::Routes::make(ui::routes::kInvoiceExchange));
    EXPECT_NE(page, nullptr) << "the route opens the screen";
    (void)nav->push(page);
    // Loading and row building are separate states, so both must be over before a test counts rows
    // or buttons.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading() && !page->buildingRows(); }, 10000));
    test_support::settle();
    return page;
  }
  // Held by pointer so that SetUp can skip before either is made and TearDown can choose the order
  // in which they go.
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
};

// The heading counts all 150 eligible invoices while the list stops at 100, so the newest hundred
// run from 150 down to 051.
TEST_F(ExchangeScreen, ListsTheFirstHundredOfAllEligibleNewestFirst) {
  addOrders(150);
  auto* page = open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->localHeading() == "Local paid invoices (150)"; }, 10000))
      << page->localHeading().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->buildingRows(); }, 5000));
  EXPECT_EQ(page->sendButtons().size(), 100);
  // ASSERT, because front() below is undefined on an empty list.
  ASSERT_EQ(page->localShown().size(), 100u);
  EXPECT_EQ(page->localShown().front()["id"], "INV-W101-150");
  EXPECT_EQ(page->statusText(), "Read-only pilot. Select a paid local invoice to send.");
  EXPECT_FALSE(page->progress()->isVisible());
  // In milliseconds, so the timer fires every 30 seconds, and it is already running once the
  // screen is open.
  EXPECT_EQ(page->timer()->interval(), 30'000);
  EXPECT_TRUE(page->timer()->isActive());
}

// The bar goes on screen first and the title and the body follow once
// their texts are measured: they must all be there when the screen is
// loaded, the status selectable and the received list as tall as its rows.
TEST_F(ExchangeScreen, ItsTitleAndBodyFollowTheBarWhole) {
  addOrders(2);
  auto* page = open();
  EXPECT_EQ(page->title()->shownText(), "Invoice Exchange (Stage 5 pilot)");
  EXPECT_TRUE(page->receiveButton()->isVisible());
  EXPECT_TRUE(page->autoSwitch()->isVisible());
  EXPECT_EQ(page->sendButtons().size(), 2);
  const auto status = nav->findChild<ui::Text*>(QStringLiteral("exchangeStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->textInteractionFlags() & Qt::TextSelectableByMouse);
  page->receiveButton()->click();
  // The end of the run and the row's arrival in the model are waited for together, since the
  // height checked below depends on the row being there.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !page->isBusy() && page->receivedList()->model()->rowCount() == 1; }, 10000));
  test_support::settle();
  QListView* list = page->receivedList();
  EXPECT_TRUE(list->isVisible());
  // One row is two lines of text plus the small gap, and the frame adds its width above and below.
  // With a line spacing of 17, a gap of 4 and a frame of 1, that would be 34 + 4 + 2 = 40.
  EXPECT_EQ(list->height(), 2 * list->fontMetrics().lineSpacing() + ui::space::xs + 2 * list->frameWidth());
}

// Everything that could tempt a push is in place, with three eligible invoices and the automatic
// preference on, and receiving still must not send one.
TEST_F(ExchangeScreen, ReceivingChecksAndPullsButNeverPushes) {
  addOrders(3);
  platform::Preferences::setBool(InvoiceExchangeService::kAutoPreference, true);
  auto* page = open();
  EXPECT_TRUE(page->autoSwitch()->isChecked());
  page->receiveButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isBusy() && !page->isLoading(); }, 10000));
  EXPECT_EQ(page->statusText(), "Exchange refreshed: 0 uploaded, 0 upload errors.");
  EXPECT_TRUE(gateway_->requestsTo(kPush).empty());
  // A single pull is enough because its reply says there is no more.
  EXPECT_EQ(gateway_->requestsTo(kPull).size(), 1u);
  EXPECT_EQ(page->receivedHeading(), "Received read-only (1)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->receivedList()->model()->rowCount() == 1; }, 3000));
  EXPECT_EQ(page->receivedList()->model()->index(0, 0).data().toString(),
            "INV-A101-001 • retail-android-101\nCard • SAR 42.5");
}

// Two attempts on one invoice: the first is cancelled in the dialog, the second is confirmed after
// the stored invoice has changed behind the screen.
TEST_F(ExchangeScreen, SendingAsksFirstAndAChangedInvoiceIsNotSent) {
  addOrders(1);
  auto* page = open();
  ASSERT_EQ(page->sendButtons().size(), 1);

  page->sendButtons()[0]->click();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->shownText(), "Send paid invoice snapshot?");
  // addOrders sets only the id and the time, so the total of 115 is the default of the test order
  // record.
  EXPECT_TRUE(box->contentText()->shownText().startsWith("INV-W101-001 — SAR 115\n"));
  qobject_cast<QPushButton*>(box->actions()[0])->click();  // Cancel
  test_support::settle();
  // Looks at requests to every path, so a cancelled send may not even ask for the status.
  EXPECT_TRUE(gateway_->requests().empty()) << "cancel sends nothing";
  EXPECT_EQ(page->statusText(), "Read-only pilot. Select a paid local invoice to send.");

  // The screen is not reloaded after this, so it still shows the invoice with a total of 115 while
  // the store now has 116. That difference is what must stop the send.
  store::Record changed = *store::Order::get("INV-W101-001");
  changed["finalTotal"] = 116;
  ASSERT_TRUE(store::Order::update(changed));
  page->sendButtons()[0]->click();
  box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  qobject_cast<QPushButton*>(box->actions()[1])->click();  // Send
  // The text before the run starts with "Read-only", so waiting for "Exchange" cannot end before
  // the run has reported its result.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !page->isBusy() && page->statusText().startsWith("Exchange"); }, 10000));
  EXPECT_EQ(page->statusText(), "Exchange paused: Invoice changed. Local sales unchanged.");
  EXPECT_TRUE(gateway_->requestsTo(kPush).empty());
}

TEST_F(ExchangeScreen, WhileARunIsBusyOnlyTheReceivedRowsStillOpen) {
  addOrders(2);
  auto* page = open();
  // A status reply that trickles in over about a second holds the run.
  GatewayReply slow = GatewayReply::json({{"protocol", 1},
                                          {"slug", "retail-101"},
                                          {"device", "retail-windows-101"},
                                          {"pad", std::string(120, ' ')}});
  slow.trickleMs = 6;
  // Takes the place of the quick status reply from serve(). At 6 ms a byte, the 120 spaces of
  // padding alone last 0.72 s, long enough to check the controls and open a row.
  gateway_->on("GET", kStatus, slow);
  // One received row to open meanwhile.
  InvoiceExchangeService::setReceivedSourceForTesting([] {
    return store::RecordList{
        {{"seq", 9}, {"origin", "retail-android-101"}, {"invoice", {{"id", "INV-A101-009"}}}}};
  });
  // Loads again so that the row from the replaced source reaches the list before the run begins.
  test_support::runTask(page->load());
  ASSERT_EQ(page->receivedList()->model()->rowCount(), 1);
  page->receiveButton()->click();
  // No events are processed between the click and this check, so the screen must turn busy within
  // the click itself.
  ASSERT_TRUE(page->isBusy());
  EXPECT_FALSE(page->autoSwitch()->isEnabled());
  EXPECT_FALSE(page->receiveButton()->isEnabled());
  for (QPushButton* send : page->sendButtons()) EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(page->progress()->isVisible());
  QListView* list = page->receivedList();
  // The click goes to the view's viewport, at the middle of the row's rectangle, because a list
  // row is painted and has no widget of its own to press.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(0, 0)).center());
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr) << "a received row opens while busy";
  EXPECT_EQ(box->titleText()->shownText(), "INV-A101-009 — read-only");
  qobject_cast<QPushButton*>(box->actions()[0])->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 10000));
  EXPECT_EQ(page->statusText().toStdString(), "Exchange refreshed: 0 uploaded, 0 upload errors.");
  EXPECT_TRUE(page->receiveButton()->isEnabled());
}

// The local rows are placed by the screen itself, so that a row put in lays
// out nothing else: they must stand as a box layout would have them, one
// under another at the form's small gap, each as tall as it asks and as
// wide as the column, and the column as tall as its rows, after the first
// load and after a reload that drops rows.
TEST_F(ExchangeScreen, TheLocalRowsStandOneUnderAnotherAsTallAsTheyAsk) {
  addOrders(6);
  auto* page = open();
  // Compares each row's geometry with a running top. An ASSERT that fails in here leaves only the
  // lambda, and the test goes on after the call.
  const auto expectStacked = [&](int rows) {
    const QList<QPushButton*> sends = page->sendButtons();
    ASSERT_EQ(sends.size(), rows);
    // Two steps up from a send button: its parent is the row, and the row's parent is the column.
    QWidget* column = sends.front()->parentWidget()->parentWidget();
    int top = 0;
    for (QPushButton* send : sends) {
      const QWidget* row = send->parentWidget();
      EXPECT_EQ(row->parentWidget(), column);
      EXPECT_TRUE(row->isVisible());
      EXPECT_EQ(row->geometry(),
                QRect(0, top, column->width(), std::max(row->sizeHint().height(), row->minimumHeight())));
      // QRect::bottom() is top + height - 1, hence the + 1. A row 40 tall at 0 has its bottom at
      // 39, so the next starts at 40 plus the gap.
      top = row->geometry().bottom() + 1 + ui::space::xs;
    }
    // The loop adds a gap after the last row too, and the column must not include it.
    EXPECT_EQ(column->height(), top - ui::space::xs);
  };
  expectStacked(6);
  // Deletes the two newest invoices directly in the database, so the rows that go are the top ones
  // and all the others must move up.
  store::Database::write([](SQLite::Database& db) {
    db.exec("DELETE FROM orders WHERE id IN ('INV-W101-005', 'INV-W101-006')");
  });
  test_support::runTask(page->load());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->buildingRows(); }, 5000));
  test_support::settle();
  expectStacked(4);
  EXPECT_EQ(page->localShown().front()["id"], "INV-W101-004");
  // A row that grows later (a longer text, another language) moves the rows
  // below it and the column with it.
  page->sendButtons().front()->parentWidget()->setMinimumHeight(200);
  // Layout changes are delivered through events, so the rows below move only once these have been
  // processed.
  test_support::settle();
  expectStacked(4);
}

TEST_F(ExchangeScreen, InEnglishAndArabic) {
  addOrders(4);
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // Sets the address again inside the language scope, because the one SetUp wrote is in another
    // preferences file.
    serve();
    auto* page = open();
    page->receiveButton()->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !page->isBusy() && page->receivedList()->model()->rowCount() == 1; }, 10000));
    takeScreenshot(nav.get(), QStringLiteral("invoice_exchange_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace exchange_screen_test
