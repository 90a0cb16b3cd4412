// The cloud orders screen over a real inbox and a fake gateway: the lists,
// the count, the cards' texts, the review, the automatic opening of a
// scanned order, the hand-off to the checkout at local prices; and the
// cash-order scanner fed by its scanner's detection path.

#include <app/capture/camera.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/paid_order_settlement.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud_pages/cash_order_scanner.h>
#include <app/cloud_pages/retail_cloud_orders_page.h>
#include <app/core/failure.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/work_periods.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <app/platform/tasks.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using store::Record;
using test_support::GatewayReply;

// Drives the cloud orders page and the cash-order scanner through their own widgets. Orders reach
// the page as rows written into the inbox table or as replies of the fake gateway; the page turns
// them into cards, a pending count and, through buildCheckout(), a cart at local prices. A sale
// stored with the order's id then marks the inbox row reviewed. The scanner hands its result back
// through the navigator when it closes. The receiver and the processor keep static state, so the
// fixture resets them before each test and stops the receiver before the gateway goes away.
const std::string kHex = "0123456789abcdef0123456789abcdef";
const std::string kCash = "cloud-cash-" + kHex;
const std::string kPaid = "cloud-pay-" + kHex;
// Has the id form of a paid order, so the card's text has to follow from the verified flag and not
// from the prefix.
const std::string kPaidUnverified = "cloud-pay-" + std::string(32, 'b');
// Built in local time and formatted back in local time, so the expected 12:34 holds in whatever
// zone the tests run.
const qint64 kNoon = QDateTime(QDate(2024, 5, 1), QTime(12, 34)).toMSecsSinceEpoch();

// The cart's price of 9 and the total "9" are the cloud's figures and differ on purpose from the
// 115 the store holds for p1. The total is text, which the page has to read as well.
Record cashOrder(Record cart = {
                     {"l1", {{"baseProductId", "p1"}, {"quantity", 1}, {"name", "Tea"}, {"price", 9}}}}) {
  return {{"id", kCash},
          {"customerName", "Huda"},
          {"customerPhone", " 0501 "},
          {"finalTotal", "9"},
          {"cart", cart}};
}

// The amount is a JSON value so that a test can pass a number, text or null. The defaults agree
// with p1 at 115, that is 11500 halalas. There is no customer name, which brings out the default
// name at the checkout.
Record paidOrder(Record verified = 11500, bool flag = true, const std::string& id = kPaid) {
  return {{"id", id},
          {"cloudMoyasarVerified", flag},
          {"paymentStatus", "PAID"},
          {"moyasarInvoiceId", "moy-77"},
          {"verifiedAmountHalalas", verified},
          {"finalTotal", 115},
          {"cart", {{"l1", {{"baseProductId", "p1"}, {"quantity", 1}}}}}};
}

// Builds the entry in memory for the static page functions, which need neither the inbox table nor
// an open page.
cloud::CloudInboxEntry entryOf(const Record& order, const std::string& status = "new") {
  return {QString::fromStdString(order["id"].get<std::string>()), "retail-shop1",
          QString::fromStdString(status), kNoon, order};
}

// Gives each test a scratch token, a fake gateway, an open work period and three products that
// differ in how their price is stored. The pointers may still be null in TearDown(), because
// GoogleTest calls it after a skipped SetUp() too.
class CloudOrdersScreen : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Checked before anything touches the secret storage; without a session the token could not be
    // stored and each test would fail for a reason of its own.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    const QString key = QString::fromLatin1(cloud::kCloudTokenKey);
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{key});
    secrets_->put(key, QString(40, 'k'));
    gateway_ = std::make_unique<test_support::FakeGateway>();
    // By default the gateway lists nothing, so the rows a test writes are the whole inbox. A test
    // that wants orders from the gateway registers its own reply for this path.
    gateway_->on("GET", "/internal/v1/orders", GatewayReply::json({{"orders", Record::array()}}));
    // Has to follow the creation of the gateway, whose address it writes into the preferences.
    settings();
    sales::WorkPeriod::start("Owner");
    store::Account::add(Record{{"name", "Al Noor"}});
    store::Product::add(Record{{"id", "p1"}, {"name", "Tea"}, {"retailPrice", 115}, {"tax", 15}});
    // Has no retailPrice and keeps its price as text, which exercises the fallback to price and
    // the reading of digits.
    store::Product::add(Record{{"id", "p2"}, {"name", "Dates"}, {"price", "4.5"}});
    // A price of 0 counts as no price at the checkout and leads to a refusal that names the
    // product.
    store::Product::add(Record{{"id", "p3"}, {"name", "Free sample"}, {"price", 0}});
    // This state is static and outlasts the fixture; without the two resets a count or an error
    // from one test would show in the next.
    cloud::RetailCloudSync::resetForTesting();
    cloud::RetailCloudPaidProcessor::resetForTesting();
  }
  void TearDown() override {
    // The receiver goes first, so that it starts no further poll against a gateway that is about
    // to be destroyed.
    cloud::RetailCloudSync::stopOrderReceiver();
    ui::MessageBar::clear(nav.get());
    nav.reset();
    // Objects given to deleteLater() wait for an event loop that may not run again. Delivering
    // those events here destroys the widgets while the gateway and the secrets still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gateway_.reset();
    secrets_.reset();
    ScreenTest::TearDown();
  }
  void settings() {
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
  }
  // Writes the row directly and skips the receiver, so a test can set a status or an arrival time
  // that no gateway reply would give. The time is stored as passed, in whatever unit the caller
  // chose.
  static void inbox(const Record& order, const char* status = "new", qint64 receivedAt = kNoon) {
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(
          db,
          "INSERT INTO retail_cloud_inbox (slug, order_id, payload, received_at, review_status) "
          "VALUES ('retail-shop1', ?, ?, ?, ?)");
      q.bind(1, order["id"].get<std::string>());
      q.bind(2, order.dump());
      q.bind(3, static_cast<std::int64_t>(receivedAt));
      q.bind(4, status);
      q.exec();
    });
  }
  // Empty when there is no such row, so a comparison with a real status fails instead of raising
  // an error.
  static QString statusOf(const std::string& id) {
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT review_status FROM retail_cloud_inbox WHERE order_id = ?");
      q.bind(1, id);
      return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
    });
  }
  // Passing an id stands for a scanned order, which the page tries to open by itself. The returned
  // pointer is good until the page is popped.
  cloud::RetailCloudOrdersPage* open(std::optional<QString> id = std::nullopt) {
    auto* page = new cloud::RetailCloudOrdersPage(id);
    (void)nav->push(page);
    // Reading from the inbox and talking to the gateway both run as tasks; counting cards before
    // both flags are down would see a half-filled page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading() && !page->busy(); }, 8000));
    test_support::settle();
    return page;
  }
  static QStringList labels(QWidget* card) {
    QStringList out;
    for (QLabel* l : card->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  // Dialogs are top-level windows and are looked up among those. Hidden ones are skipped, since a
  // closed dialog can exist a little longer until it is deleted.
  static QDialog* dialogNamed(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
  }
  // The dialog's button of that text, in the language on show.
  static QPushButton* buttonText(QWidget* in, const QString& text) {
    // The English text and its translation both match, so a test can name a button in English
    // whichever language is set. The callers test for null because a missing button is reported
    // here without ending the test.
    for (QPushButton* b : in->findChildren<QPushButton*>())
      if (b->text() == text || b->text() == ui::translate(text)) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  // Compares the class name as text, so this file needs no header of the checkout page.
  bool checkoutOnTop() const {
    return nav->top() && QString(nav->top()->metaObject()->className()) == "pos::CheckoutPage";
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
};

TEST_F(CloudOrdersScreen, CountsPendingWhateverTheListAndTellsTheKindOnEachCard) {
  inbox(cashOrder());
  inbox(paidOrder());
  inbox(paidOrder(11500, false, kPaidUnverified));
  // The fourth row is already reviewed: it must appear in neither the count of 3 nor the first
  // list.
  Record reviewed = cashOrder();
  reviewed["id"] = "cloud-cash-" + std::string(32, 'r');
  inbox(reviewed, "reviewed");
  auto* page = open();
  EXPECT_EQ(page->countLabel()->text(), "3 Pending");
  const QList<QWidget*> cards = page->cards();
  ASSERT_EQ(cards.size(), 3);
  // The third order says PAID in its paymentStatus, but its verified flag is false, so the card
  // has to treat it as money not yet collected.
  const struct {
    std::string id;
    const char* chip;
    const char* payment;
  } expected[] = {{kCash, "PENDING", "Cash not collected"},
                  {kPaid, "PAID · VERIFY", "Moyasar paid · create POS invoice"},
                  {kPaidUnverified, "PENDING", "Cash not collected"}};
  for (const auto& e : expected) {
    // Cards are matched by their orderId property, so the check does not depend on the order in
    // which the list shows them.
    QWidget* card = nullptr;
    for (QWidget* c : cards)
      if (c->property("orderId").toString().toStdString() == e.id) card = c;
    ASSERT_NE(card, nullptr) << e.id;
    const QStringList texts = labels(card);
    EXPECT_TRUE(texts.contains("Table: Take Away")) << e.id;
    EXPECT_EQ(card->findChild<QLabel*>("statusChip")->text(), e.chip) << e.id;
    EXPECT_EQ(card->findChild<QLabel*>("paymentLine")->text(), e.payment) << e.id;
  }
  page->toggleButton()->click();
  EXPECT_EQ(page->countLabel()->text(), "3 Pending") << "the count stays the pending one";
  ASSERT_EQ(page->cards().size(), 1);
  EXPECT_EQ(page->cards()[0]->findChild<QLabel*>("statusChip")->text(), "REVIEWED");
  // A reviewed order cannot be marked again, but it can still be taken to the checkout.
  EXPECT_FALSE(page->cards()[0]->findChild<QToolButton*>("dismissOrder")->isEnabled());
  EXPECT_TRUE(page->cards()[0]->findChild<QWidget*>("acceptOrder")->isEnabled());
  EXPECT_EQ(page->toggleButton()->toolTip(), "Show pending orders");
}

TEST(CloudOrderTimes, OneMomentInAnyUnitShowsTheSameTime) {
  const QString noon = QDateTime::fromMSecsSinceEpoch(kNoon).toString("HH:mm");
  // The same moment in seconds, milliseconds, microseconds and as digits in a string. The unit has
  // to be told from the size: a moment in 2024 is about 1.7 thousand million in seconds and a
  // thousand times more at each step. 999 is too small for a time, so the fixed text appears, as
  // it does for "x" and null.
  const struct {
    Record value;
    QString shown;
  } cases[] = {{kNoon / 1000, noon},          {kNoon, noon},         {kNoon * 1000, noon},
               {std::to_string(kNoon), noon}, {999, "Online Order"}, {"x", "Online Order"},
               {nullptr, "Online Order"}};
  for (const auto& c : cases) {
    cloud::CloudInboxEntry e = entryOf(cashOrder());
    // Without an arrival time the page falls back on the timestamp in the order, which is the
    // value under test.
    e.receivedAt = 0;
    e.order["timestamp"] = c.value;
    EXPECT_EQ(cloud::RetailCloudOrdersPage::shownTime(e), c.shown) << c.value.dump();
  }
  // A missing field arrives as a null pointer and shows as zero; an amount given as text is parsed
  // and padded to two decimals.
  EXPECT_EQ(cloud::RetailCloudOrdersPage::_money(nullptr), "SAR 0.00");
  const Record text = "12.5";
  EXPECT_EQ(cloud::RetailCloudOrdersPage::_money(&text), "SAR 12.50");
}

TEST_F(CloudOrdersScreen, APaidOrderThatCannotBeSettledIsNoticedAboveTheListWhichStays) {
  // Paid 114.99 for a cart the till prices at 115: no invoice until someone
  // reconciles it; the cash order beside it must stay in reach.
  Record cash = cashOrder();
  cash["retailOnlineOrder"] = true;
  cash["paymentMethod"] = "Cash";
  Record paid = paidOrder(11499);
  paid["paymentMethod"] = "online";
  // Here the orders come from the gateway and not from inbox(), so the receiver stores them and
  // tries to settle the paid one, which is what raises the notice.
  gateway_->on("GET", "/internal/v1/orders", GatewayReply::json({{"orders", Record::array({cash, paid})}}));
  gateway_->on("POST", "/internal/v1/orders/ack", GatewayReply::json({{"ok", true}}));
  cloud::RetailCloudOrdersPage* page = open();
  // The screen's first pass may meet the receiver's own run under way.
  const auto refreshed = [&] {
    EXPECT_TRUE(QTest::qWaitFor([] { return !cloud::RetailCloudSync::pollRunning(); }, 8000));
    page->refreshButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 8000));
  };
  refreshed();
  // The message and the notice are separate: a failed settlement must fill the notice and leave
  // the message empty, so that the list stays on show.
  EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
  // Only the fixed beginning is compared, because the rest depends on the order and the amounts.
  EXPECT_TRUE(page->notice().startsWith(cloud::RetailCloudSync::kSettlementNotice))
      << page->notice().toStdString();
  auto* notice = page->findChild<QLabel*>("ordersNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), page->notice());
  EXPECT_TRUE(page->list()->isVisible());
  EXPECT_EQ(page->cards().size(), 2) << "both orders listed under the notice";
}

TEST_F(CloudOrdersScreen, AQtyLineShowsItsQuantityOnTheCardAndOneInTheDetails) {
  // The arrival time is given in microseconds, a thousand times the usual value, and the card must
  // still show 12:34.
  inbox(cashOrder({{"l1", {{"baseProductId", "p1"}, {"qty", 3}, {"name", "Tea"}, {"price", 9}}}}), "new",
        kNoon * 1000);
  auto* page = open();
  ASSERT_EQ(page->cards().size(), 1);
  EXPECT_EQ(page->cards()[0]->findChild<QLabel*>("lineText")->text(), "• 3x Tea");
  EXPECT_EQ(page->cards()[0]->findChild<QLabel*>("orderTime")->text(),
            QDateTime::fromMSecsSinceEpoch(kNoon).toString("HH:mm"));
  // The task lasts as long as the dialog is open, so waiting for it here would block the test
  // before it could look at the dialog.
  platform::fireAndForget(page->_details(page->entries()[0]), "details");
  ASSERT_TRUE(QTest::qWaitFor([] { return dialogNamed("cloudOrderDetails") != nullptr; }, 3000));
  QDialog* details = dialogNamed("cloudOrderDetails");
  EXPECT_TRUE(details->findChild<QLabel*>("detailLine")->text().startsWith("Tea  × 1  — SAR 9.00"));
  takeScreenshot(nav.get(), "cloud_order_details_en");
  // Closes the dialog so that the pending task can finish before the page is torn down.
  if (QPushButton* b = buttonText(details, "Close")) b->click();
  test_support::settle();
}

TEST_F(CloudOrdersScreen, MarkReviewedLowersTheCountTheBadgeShows) {
  inbox(cashOrder());
  inbox(paidOrder());
  auto* page = open();
  // The receiver's own pass, started with the screen, sets the count.
  EXPECT_TRUE(QTest::qWaitFor([] { return cloud::RetailCloudSync::pendingOrderCount().value() == 2; }, 5000));
  // Which of the two orders comes first does not matter, as only the count is checked.
  QWidget* card = page->cards()[0];
  // The click only asks; the status changes after the confirmation further down.
  card->findChild<QToolButton*>("dismissOrder")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return dialogNamed("confirmReview") != nullptr; }, 3000));
  takeScreenshot(nav.get(), "cloud_order_confirm_review_en");
  if (QPushButton* b = buttonText(dialogNamed("confirmReview"), "Mark Reviewed")) b->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return page->countLabel()->text() == "1 Pending" && !page->busy(); }, 5000));
  // The badge reads this static count and not the page's label, so both have to fall from 2 to 1.
  EXPECT_EQ(cloud::RetailCloudSync::pendingOrderCount().value(), 1);
}

TEST_F(CloudOrdersScreen, PullingTheListDownPastItsTopRefreshesIt) {
  inbox(cashOrder());
  auto* page = open();
  // The requests are counted below, and a poll of the receiver still under way would add one that
  // no pull caused.
  ASSERT_TRUE(QTest::qWaitFor([] { return !cloud::RetailCloudSync::pollRunning(); }, 5000));
  ASSERT_EQ(page->cards().size(), 1);
  QWidget* card = page->cards()[0];
  // Half way across and just inside the top edge, so the press lands on the card itself. The pull
  // has to work although a child widget takes the press, not just on the empty part of the list.
  const QPoint from = card->rect().topLeft() + QPoint(card->width() / 2, ui::space::s);
  const QString orders = QStringLiteral("/internal/v1/orders");
  // A pull by the mouse and by touch, each pressed on a card; a drag that
  // falls short, and one upwards, refresh nothing.
  const auto mousePull = [&](int dy) {
    QTest::mousePress(card, Qt::LeftButton, {}, from);
    // The drag comes in four steps, as from a hand: a dy of 200 gives moves to 50, 100, 150 and
    // 200.
    for (int step = 1; step <= 4; ++step) {
      // Qt reports a move with no button as its cause but with the held button in the state;
      // without the left button in the second place this would be mere hovering.
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy * step / 4)),
                       QPointF(card->mapToGlobal(from + QPoint(0, dy * step / 4))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(card, &move);
    }
    // Pictures the list while it is still held down, before the release decides whether to
    // refresh.
    if (dy > 0) {
      test_support::settle();
      takeScreenshot(nav.get(), QStringLiteral("cloud_orders_pulled_%1").arg(dy));
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, from + QPoint(0, dy));
  };
  // Static, so one touch device is made for the whole run instead of one more with each use.
  static QPointingDevice* touchScreen = QTest::createTouchDevice();
  const auto touchPull = [&](int dy) {
    // Touch points are given in the window's coordinates, so the point on the card is mapped
    // first.
    QWidget* window = card->window();
    const QPoint at = card->mapTo(window, from);
    // The sequence is sent when the temporary is destroyed at the end of the statement, so the
    // press, each move and the release arrive as separate events.
    QTest::touchEvent(window, touchScreen).press(0, at, window);
    for (int step = 1; step <= 4; ++step)
      QTest::touchEvent(window, touchScreen).move(0, at + QPoint(0, dy * step / 4), window);
    QTest::touchEvent(window, touchScreen).release(0, at + QPoint(0, dy), window);
  };
  const struct {
    const char* what;
    std::function<void(int)> drag;
    int dy;
    // The short drags stay below the threshold and the upward one goes the wrong way; only the
    // pulls of 200 may refresh.
    bool refreshes;
  } cases[] = {{"a short mouse drag", mousePull, ui::space::xxl, false},
               {"a mouse drag upwards", mousePull, -200, false},
               {"a mouse pull", mousePull, 200, true},
               {"a short touch drag", touchPull, ui::space::xxl, false},
               {"a touch pull", touchPull, 200, true}};
  for (const auto& c : cases) {
    gateway_->clearRequests();
    c.drag(c.dy);
    // Checked with no wait in between: a refresh has to be under way as soon as the drag returns.
    EXPECT_EQ(page->busy(), c.refreshes) << c.what;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 5000)) << c.what;
    test_support::settle();
    EXPECT_EQ(gateway_->requestsTo(orders).size(), c.refreshes ? 1u : 0u) << c.what;
    ASSERT_EQ(page->cards().size(), 1) << c.what;
    // A refresh builds the cards anew, so the old pointer may be dangling. The drags capture this
    // variable by reference and pick up the new card in the next round.
    card = page->cards()[0];
  }
}

TEST_F(CloudOrdersScreen, AScannedCashOrderOpensTheCheckoutOnceByItself) {
  inbox(cashOrder());
  // The id makes the page open the checkout without a click once it finds the order in its inbox.
  auto* page = open(QString::fromStdString(kCash));
  ASSERT_TRUE(QTest::qWaitFor([&] { return checkoutOnTop(); }, 5000));
  EXPECT_EQ(page->checkoutsOpened(), 1);
  nav->pop();  // left without a sale
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == page && !page->busy(); }, 5000));
  // The order is still pending and still matches the scanned id, so a refresh could open the
  // checkout again. The user who has just left it must not be sent back.
  test_support::runTask(page->_refresh(false));
  test_support::settle();
  EXPECT_EQ(page->checkoutsOpened(), 1) << "opened once per screen";
  EXPECT_EQ(statusOf(kCash), "new") << "closing without a sale leaves it pending";
}

TEST_F(CloudOrdersScreen, AnUnknownScannedOrderAsksToRefresh) {
  // Neither the inbox nor the gateway has the order, as when a code is scanned before its order
  // has arrived.
  auto* page = open(QString::fromStdString(kCash));
  EXPECT_EQ(page->message(), "Cash order not found in cloud inbox yet. Check internet and tap Refresh.");
  EXPECT_NE(page->findChild<QPushButton*>("retryOrders"), nullptr);
  EXPECT_EQ(page->checkoutsOpened(), 0);
}

TEST_F(CloudOrdersScreen, SavingTheSaleMarksTheEntryReviewed) {
  inbox(cashOrder());
  auto* page = open();
  // The task goes on after the checkout closes, when it looks for the invoice, so it is started
  // here and not waited for.
  platform::fireAndForget(page->_openCheckout(page->entries()[0]), "checkout");
  ASSERT_TRUE(QTest::qWaitFor([&] { return checkoutOnTop(); }, 5000));
  // What the checkout's save leaves behind: an invoice carrying the cloud order.
  Record sale = {{"id", "INV-W10-001"}, {"cloudOrderId", kCash}, {"paymentStatus", "Paid"}};
  store::Order::add(sale);
  // Leaving the checkout lets the waiting task go on. It finds the stored sale by cloudOrderId and
  // marks the row reviewed; in the earlier test, with no such sale, the row stayed new.
  nav->pop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(kCash) == "reviewed"; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->countLabel()->text() == "0 Pending"; }, 5000));
}

// ---- the hand-off

TEST_F(CloudOrdersScreen, TheCheckoutGetsLocalPricesAndOneLinePerProduct) {
  // Lines a and c are the same product with b between them, and the key names vary as they do in
  // real carts. Line b gives its quantity as the text "2".
  Record cart = {{"a", {{"baseProductId", "p1"}, {"quantity", 1}, {"price", 1}, {"note", "hot"}}},
                 {"b", {{"id", "p2"}, {"qty", "2"}}},
                 {"c", {{"baseProductId", "p1"}, {"quantity", 2}, {"itemNote", "no sugar"}}}};
  const cloud::CloudCheckout c = cloud::RetailCloudOrdersPage::buildCheckout(entryOf(cashOrder(cart)));
  ASSERT_EQ(c.cart.size(), 2u);
  // The merged line keeps the place of a, the first line of its product, although c comes after
  // p2.
  EXPECT_EQ(c.cart.begin().key(), "p1") << "the first line's place";
  EXPECT_EQ(c.cart["p1"]["quantity"], 3.0) << "1 + 2 of one product is 3, not the later 2";
  // Here the notes of both lines are kept, joined in cart order, whichever of the two keys they
  // came under.
  EXPECT_EQ(c.cart["p1"]["itemNote"], "hot / no sugar");
  EXPECT_EQ(c.cart["p1"]["price"], 115.0) << "the local retail price, not the cloud's 1";
  EXPECT_EQ(c.cart["p1"]["takeawayPrice"], 115.0);
  EXPECT_EQ(c.cart["p1"]["tax"], 15) << "the product's own keys ride along";
  EXPECT_EQ(c.cart["p2"]["quantity"], 2.0);
  // p2 has no retailPrice, so its price, the text "4.5", is used as a number.
  EXPECT_EQ(c.cart["p2"]["price"], 4.5);
  EXPECT_EQ(c.note, "Online cash order: " + QString::fromStdString(kCash));
  EXPECT_EQ(c.customerName, "Huda");
  // Zero stands for an order on which nothing has been verified as paid, as with cash.
  EXPECT_EQ(c.verifiedAmountHalalas, 0);

  const cloud::CloudCheckout paid = cloud::RetailCloudOrdersPage::buildCheckout(entryOf(paidOrder()));
  EXPECT_EQ(paid.verifiedAmountHalalas, 11500);
  EXPECT_EQ(paid.gatewayInvoiceId, "moy-77");
  EXPECT_EQ(paid.note, "Moyasar paid: moy-77 | Cloud order: " + QString::fromStdString(kPaid));
  // The paid order carries no customer name, so the default is filled in.
  EXPECT_EQ(paid.customerName, "Walk In Customer");
}

TEST_F(CloudOrdersScreen, TheCheckoutIsRefusedWithItsReason) {
  // Carries the same cloud order id as the default cash order but is marked deleted, so the first
  // case below must still be accepted.
  Record cancelled = {{"id", "INV-W10-009"}, {"cloudOrderId", kCash}, {"isDeleted", true}};
  store::Order::add(cancelled);
  // The same set-up without the mark, for an order of its own; this one blocks.
  Record invoiced = {{"id", "INV-W10-010"}, {"cloudOrderId", "cloud-cash-" + std::string(32, 'i')}};
  store::Order::add(invoiced);
  Record invoicedOrder = cashOrder();
  invoicedOrder["id"] = "cloud-cash-" + std::string(32, 'i');
  // Problems with the cart come wrapped in this prefix. The refusals for a missing verification
  // and for an existing invoice appear without it.
  const QString bad = "Cannot open Retail checkout: Bad state: ";
  const struct {
    const char* what;
    // The order varies in one point per case. The amount "1050.0" is refused although it is
    // numeric, because halalas have to be whole; quantities of 0 and "two" get the same sentence.
    Record order;
    QString refusal;  // empty: accepted
  } cases[] = {
      {"a cancelled invoice does not block", cashOrder(), ""},
      {"a decimal verified amount", paidOrder("1050.0"),
       "Moyasar verification is missing. Order cannot be accepted as paid."},
      {"no verified amount", paidOrder(nullptr),
       "Moyasar verification is missing. Order cannot be accepted as paid."},
      {"an unverified flag", paidOrder(11500, false),
       "Moyasar verification is missing. Order cannot be accepted as paid."},
      {"invoiced", invoicedOrder, "This online order already has an invoice."},
      {"no lines", cashOrder(Record::object()), bad + "The online order has no products."},
      {"a missing product", cashOrder({{"l", {{"baseProductId", "p9"}, {"quantity", 1}}}}),
       bad + "Product p9 is missing in Tillwise POS. Sync products first."},
      {"quantity 0", cashOrder({{"l", {{"baseProductId", "p1"}, {"quantity", 0}}}}),
       bad + "Invalid quantity for product p1."},
      {"a text quantity", cashOrder({{"l", {{"baseProductId", "p1"}, {"quantity", "two"}}}}),
       bad + "Invalid quantity for product p1."},
      {"no price", cashOrder({{"l", {{"baseProductId", "p3"}, {"quantity", 1}}}}),
       bad + "Set Retail price for Free sample."},
      {"a line that is no map", cashOrder({{"l", 5}}), bad + "Invalid product."},
  };
  for (const auto& c : cases) {
    try {
      (void)cloud::RetailCloudOrdersPage::buildCheckout(entryOf(c.order));
      // Reached when no refusal came, which is right only for a case that expects none. The
      // handler covers the opposite: a refusal where none was expected fails against the empty
      // text.
      EXPECT_TRUE(c.refusal.isEmpty()) << c.what;
    } catch (const core::Failure& f) {
      EXPECT_EQ(f.message(), c.refusal) << c.what;
    }
  }
}

// ---- hostile payloads

TEST_F(CloudOrdersScreen, HostileTextsShowAsTextAndHugeCartsStayCheap) {
  Record cart = Record::object();
  // Ten thousand lines of one product, each with markup in its name, to show that the card's size
  // does not follow the cart's.
  for (int i = 0; i < 10000; ++i)
    cart["l" + std::to_string(i)] = {{"baseProductId", "p1"}, {"quantity", 1}, {"name", "<b>x</b>"}};
  Record hostile = cashOrder(cart);
  // Markup followed by 1,048,576 letters: the name must appear as typed and be cut short.
  hostile["customerName"] = "<script>alert(1)</script>" + std::string(1 << 20, 'n');
  // The wrong types for a phone number and a total. The page has to list the order all the same,
  // with an unreadable total shown as SAR 0.00.
  hostile["customerPhone"] = 42;
  hostile["finalTotal"] = Record::array({1, 2});
  inbox(hostile);
  auto* page = open();
  ASSERT_EQ(page->cards().size(), 1) << page->message().toStdString();
  QWidget* card = page->cards()[0];
  // A QLabel left at its default guesses whether its text is rich and would render the tags. The
  // labels that carry the customer's or the product's words must therefore be set to plain text.
  for (QLabel* l : card->findChildren<QLabel*>())
    if (l->objectName() == "customerName" || l->objectName() == "lineText") {
      EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
  EXPECT_TRUE(card->findChild<QLabel*>("customerName")->text().startsWith("<script>"));
  EXPECT_LT(card->findChild<QLabel*>("customerName")->text().size(), 200);
  // A cap on the widgets made for one card: at most 40 line labels for the 10000 lines.
  EXPECT_LE(card->findChildren<QLabel*>("lineText").size(), 40);
  EXPECT_EQ(card->findChild<QLabel*>("orderTotal")->text(), "SAR 0.00");
}

TEST_F(CloudOrdersScreen, ListsInEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    // Lives for one pass of the loop, so each language is undone before the next is set.
    test_support::InLanguage language(code);
    settings();
    inbox(cashOrder());
    inbox(paidOrder());
    Record reviewed = cashOrder();
    reviewed["id"] = "cloud-cash-" + std::string(32, 'r');
    inbox(reviewed, "reviewed");
    auto* page = open();
    takeScreenshot(nav.get(), QStringLiteral("cloud_orders_pending_%1").arg(code));
    platform::fireAndForget(page->_details(page->entries()[1]), "details");
    ASSERT_TRUE(QTest::qWaitFor([] { return dialogNamed("cloudOrderDetails") != nullptr; }, 3000));
    test_support::settle();
    takeScreenshot(dialogNamed("cloudOrderDetails"), QStringLiteral("cloud_orders_details_%1").arg(code));
    // Marking from within the details leads to the same confirmation as the button on the card.
    // The test cancels there, so the order stays pending and the reviewed list holds one entry in
    // both passes.
    if (QPushButton* b = buttonText(dialogNamed("cloudOrderDetails"), "Mark Reviewed")) b->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return dialogNamed("confirmReview") != nullptr; }, 3000));
    test_support::settle();
    takeScreenshot(dialogNamed("confirmReview"), QStringLiteral("cloud_orders_confirm_%1").arg(code));
    if (QPushButton* b = buttonText(dialogNamed("confirmReview"), "Cancel")) b->click();
    test_support::settle();
    page->toggleButton()->click();
    test_support::settle();
    takeScreenshot(nav.get(), QStringLiteral("cloud_orders_reviewed_%1").arg(code));
    nav->pop();
    test_support::settle();
    // The next pass inserts the same order ids, so the table has to be empty again first.
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM retail_cloud_inbox"); });
  }
}

// ---- the cash-order scanner

TEST(CashOrderCode, OnlyTheWholePatternIsACode) {
  const QString id = QString::fromStdString(kCash);
  // The code must match from the first to the last character. The suffix needs at least 8
  // characters: abcd1234 passes and abcd123, with 7, does not. A blank at either end, a fourth
  // field, a capital in the store name or another number after CASH is refused as well.
  const struct {
    QString text;
    bool code;
  } cases[] = {{"OR-CASH-1|retail-shop1|" + id, true},
               {"OR-CASH-1|retail-shop1|cloud-cash-abcd1234", true},
               {"OR-CASH-1|retail-shop1|cloud-cash-abcd123", false},
               {" OR-CASH-1|retail-shop1|" + id, false},
               {"OR-CASH-1|retail-shop1|" + id + " ", false},
               {"OR-CASH-1|retail-shop1|" + id + "|x", false},
               {"OR-CASH-1|Retail-shop1|" + id, false},
               {"OR-CASH-2|retail-shop1|" + id, false}};
  for (const auto& c : cases)
    EXPECT_EQ(cloud::parseCashOrderCode(c.text).has_value(), c.code) << c.text.toStdString();
}

// Opens the scanner on top of a plain widget, so that it has a screen to return to, and keeps what
// it returns when it closes.
class CashOrderScanner : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    (void)nav->push(new QWidget);  // the screen the scanner was opened from
  }
  cloud::CloudCashOrderQrScanner* open() {
    // Made through the route table with the store name as its argument, the way a caller opens it,
    // so the test covers the registration too.
    auto* page = qobject_cast<cloud::CloudCashOrderQrScanner*>(
        ui::Routes::make(ui::routes::kCloudCashOrderQrScanner, "retail-shop1"));
    EXPECT_NE(page, nullptr);
    // Both are made anew for each opening, and the task shares ownership of them. A task still
    // waiting from an earlier scanner therefore cannot write into the results of a later one, nor
    // into freed memory.
    result_ = std::make_shared<QVariant>();
    done_ = std::make_shared<bool>(false);
    // The lambda takes what it needs as parameters, not captures. Parameters are copied into the
    // coroutine and live as long as it does; captures would go with the temporary lambda at the
    // end of this statement, while the task is still waiting for the screen to close.
    platform::fireAndForget(
        [](ui::Navigator* n, QWidget* p, std::shared_ptr<QVariant> r,
           std::shared_ptr<bool> d) -> QCoro::Task<> {
          auto pushing = n->push(p);
          *r = co_await pushing;
          *d = true;
        }(nav.get(), page, result_, done_),
        "scanner");
    test_support::settle();
    return page;
  }
  std::shared_ptr<QVariant> result_;
  std::shared_ptr<bool> done_;
};

TEST_F(CashOrderScanner, ACodeOfThisStoreClosesWithItsOrder) {
  auto* page = open();
  // One frame may hold several codes. The empty one and the foreign one are passed over, and the
  // third decides the result.
  page->scanner()->takeCodes({"", "not a code", "OR-CASH-1|retail-shop1|" + QString::fromStdString(kCash)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done_; }, 3000));
  EXPECT_EQ(result_->toString().toStdString(), kCash);
}

TEST_F(CashOrderScanner, AnotherStoresCodeSaysSoAndScanningGoesOn) {
  auto* page = open();
  takeScreenshot(nav.get(), "cloud_cash_scanner_en");
  // Well formed, but for another store: the code parses, so it is the comparison with the
  // scanner's own store that turns it away.
  page->scanner()->takeCodes({"OR-CASH-1|retail-other|" + QString::fromStdString(kCash)});
  test_support::settle();
  ASSERT_NE(ui::MessageBar::current(page), nullptr);
  EXPECT_EQ(ui::MessageBar::current(page)->message(), "This cash order belongs to a different store.");
  EXPECT_FALSE(*done_);
  // Had the page marked itself as handled, it would ignore the right code if that were shown next.
  EXPECT_FALSE(page->handled());
  ui::MessageBar::clear(page);
}

TEST_F(CashOrderScanner, ABurstOfCodesClosesTheScreenOnceAndLiveAsksForTheList) {
  auto* page = open();
  // Becomes null when the page is deleted, so the loop stops instead of calling into a destroyed
  // object.
  QPointer<cloud::CloudCashOrderQrScanner> guard(page);
  for (int i = 0; i < 1000; ++i) {
    if (!guard) break;
    // The counter is padded to 8 digits, the shortest suffix accepted, so each code is valid and
    // different. The first, 00000000, has to win over all later ones and over the requests for the
    // live list in between; a second close would pop the screen beneath.
    page->_detected({QStringLiteral("OR-CASH-1|retail-shop1|cloud-cash-%1").arg(i, 8, 10, QLatin1Char('0'))});
    page->openLive();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done_; }, 3000));
  EXPECT_EQ(result_->toString(), "cloud-cash-00000000");

  // Needs a fresh scanner, since the first has closed. Asking for the live list closes it with a
  // marker in place of an order id, which lets the caller tell the two apart.
  auto* live = open();
  live->liveAction()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done_; }, 3000));
  EXPECT_EQ(result_->toString(), cloud::kLiveCloudOrdersMarker);
}

TEST_F(CashOrderScanner, InArabic) {
  test_support::InLanguage language("ar");
  // The scanner is left open on purpose of the picture alone; no result is expected from it.
  open();
  takeScreenshot(nav.get(), "cloud_cash_scanner_ar");
}

}  // namespace
