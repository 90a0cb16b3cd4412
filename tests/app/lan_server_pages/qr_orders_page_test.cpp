// The counter's QR orders screen: which orders it lists and how a card
// reads them, the reject question, and the acceptance into the checkout and
// back.

#include <app/lan_server_pages/qr_orders_page.h>
#include <app/pos_pages/checkout_page.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/toast_wait.h>

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace {

using lan_server::QROrdersPage;
using store::Record;

class QrOrdersScreen : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    QROrdersPage::setRefreshIntervalForTesting(200);
    store::Product::add(Record{{"id", "p-tea"}, {"name", "Tea"}, {"price", 3}});
  }
  void TearDown() override {
    QROrdersPage::setRefreshIntervalForTesting(5000);
    ScreenTest::TearDown();
  }
  static Record order(const char* id, Record isPending, const char* table = "Table_5", Record total = 12.5,
                      qint64 time = 1700000000000) {
    Record cart = Record::object();
    cart["p-tea"] =
        Record{{"id", "p-tea"}, {"baseProductId", "p-tea"}, {"name", "Tea"}, {"quantity", 2}, {"price", 3},
               {"note", ""}};
    Record o = {{"id", id},
                {"tableName", table},
                {"customerName", "QR Order"},
                {"customerPhone", ""},
                {"deviceId", "DEV-AB12CD"},
                {"finalTotal", total},
                {"cart", cart},
                {"timestamp", time}};
    if (!isPending.is_discarded()) o["isPending"] = isPending;
    return o;
  }
  QROrdersPage* open() {
    auto* page = new QROrdersPage(Record{{"currencySymbol", "SAR "}});
    pushed_ = nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 5000));
    return page;
  }
  static QList<QFrame*> cards(QWidget* page) {
    return page->findChildren<QFrame*>(QStringLiteral("qrOrderCard"));
  }
  static QString shown(QWidget* in, const char* name) {
    auto* t = in->findChild<ui::Text*>(QString::fromLatin1(name));
    if (t) return t->shownText();
    auto* l = in->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  }
  static Record pendingOf(const char* id) {
    return store::QrOrder::get(id).value_or(Record::object()).value("isPending", Record());
  }
  static void tap(QWidget* page, const char* name) {
    auto* button = page->findChild<ui::PrimaryButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QCoro::Task<QVariant> pushed_;
};

TEST_F(QrOrdersScreen, ListsOnlyTheWaitingOrdersAndReadsTheirCards) {
  const Record none(Record::value_t::discarded);
  store::QrOrder::add(order("a", true));
  store::QrOrder::add(order("b", 1, "Patio_A", "7", 1700000100000));
  store::QrOrder::add(order("c", "true", "Bar"));
  for (auto [id, p] :
       std::vector<std::pair<const char*, Record>>{{"d", 2}, {"e", 0}, {"f", false}, {"g", "1"}, {"h", none}})
    store::QrOrder::add(order(id, p));
  QROrdersPage* page = open();
  ASSERT_EQ(page->orders().size(), 3u);
  EXPECT_EQ(page->orders().front()["id"], "b");
  EXPECT_EQ(shown(page, "pendingCount"), "3 Pending");
  const QList<QFrame*> shownCards = cards(page);
  ASSERT_EQ(shownCards.size(), 3);
  EXPECT_EQ(shown(shownCards[0], "qrOrderTable"), "Table: Patio A");
  EXPECT_EQ(shown(shownCards[0], "qrOrderTotal"), "SAR 7.00");
  EXPECT_EQ(shown(shownCards[1], "qrOrderTable"), "Table: Table 5");
  EXPECT_EQ(shown(shownCards[1], "qrOrderCustomer"), "Customer: Walk In Customer");
  EXPECT_EQ(shown(shownCards[1], "qrOrderTotal"), "SAR 12.50");
  EXPECT_EQ(shown(shownCards[1], "qrOrderLine"), QString::fromUtf8("• 2x Tea"));
}

TEST_F(QrOrdersScreen, ShowsAHostileTextAsText) {
  Record o = order("a", 1, "<b>T</b>");
  o["customerName"] = "<img src=x onerror=alert(1)>";
  o["cart"]["p-tea"]["name"] = "<h1>big</h1>";
  store::QrOrder::add(o);
  QROrdersPage* page = open();
  ASSERT_EQ(cards(page).size(), 1);
  auto* line = page->findChild<QLabel*>(QStringLiteral("qrOrderLine"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
  EXPECT_EQ(line->text(), QString::fromUtf8("• 2x <h1>big</h1>"));
  EXPECT_EQ(shown(page, "qrOrderCustomer"), "Customer: <img src=x onerror=alert(1)>");
  EXPECT_EQ(page->findChild<ui::Text*>(QStringLiteral("qrOrderCustomer"))->textFormat(), Qt::PlainText);
}

TEST_F(QrOrdersScreen, MakesCardsOnlyAsTheListScrollsToThem) {
  store::Database::write([](SQLite::Database& db) {
    store::QrOrder::ensureTable();
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO qr_orders (id, data) SELECT i, json_object('id', CAST(i AS TEXT), 'isPending', 1, "
        "'tableName', 'T_' || i, 'timestamp', i, 'finalTotal', 1, 'cart', json_object()) FROM n");
  });
  QROrdersPage* page = open();
  EXPECT_EQ(page->orders().size(), 300u);
  EXPECT_EQ(page->cardsMade(), QROrdersPage::kCardBatch);
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 3000));
  bar->setValue(bar->maximum());
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->cardsMade() > QROrdersPage::kCardBatch; }, 2000));
  EXPECT_LT(page->cardsMade(), 300);
}

TEST_F(QrOrdersScreen, APollMakesCardsOnlyForNewAndChangedOrders) {
  store::QrOrder::add(order("a", 1, "T_1", 1, 1700000000001));
  store::QrOrder::add(order("b", 1, "T_2", 2, 1700000000002));
  store::QrOrder::add(order("c", 1, "T_3", 3, 1700000000003));
  QROrdersPage* page = open();
  ASSERT_EQ(page->cardsBuilt(), 3);
  // The cards a poll let go of are gone once the loop has turned.
  auto cardOf = [&](const char* table) -> QFrame* {
    QTest::qWait(50);
    for (QFrame* c : cards(page))
      if (shown(c, "qrOrderTable") == QStringLiteral("Table: ") + table) return c;
    return nullptr;
  };
  QFrame* kept = cardOf("T 1");
  ASSERT_TRUE(kept);
  // A new order on top and a changed total: two cards made, the unchanged
  // ones kept where they were made.
  store::QrOrder::add(order("d", 1, "T_4", 4, 1700000000004));
  Record b = store::QrOrder::get("b").value();
  b["finalTotal"] = 20;
  store::QrOrder::update(b);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->cardsBuilt() >= 5; }, 3000));
  EXPECT_EQ(page->orders().size(), 4u);
  EXPECT_EQ(cardOf("T 1"), kept);
  // Newest first, the kept cards among the new ones.
  QLayout* column = page->findChild<QWidget*>(QStringLiteral("qrOrdersList"))->layout();
  QStringList tables;
  for (int i = 0; i < column->count(); ++i)
    if (QWidget* w = column->itemAt(i)->widget()) tables << shown(w, "qrOrderTable");
  EXPECT_EQ(tables, QStringList({"Table: T 4", "Table: T 3", "Table: T 2", "Table: T 1"}));
  EXPECT_EQ(shown(cardOf("T 2"), "qrOrderTotal"), "SAR 20.00");
  // The same list again makes nothing.
  QTest::qWait(600);
  EXPECT_EQ(page->cardsBuilt(), 5);
}

TEST_F(QrOrdersScreen, APollOfManyNewOrdersEndsWithEveryCardInTheListsOrder) {
  const auto add = [](int n, Record total = 1) {
    const std::string id = "o" + std::to_string(n), table = "T_" + std::to_string(n);
    store::QrOrder::add(order(id.c_str(), 1, table.c_str(), total, 1700000000000 + n));
  };
  for (int n = 1; n <= 12; ++n) add(n);
  QROrdersPage* page = open();
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        bar->setValue(bar->maximum());
        return page->cardsMade() == 12;
      },
      5000));
  QLayout* column = page->findChild<QWidget*>(QStringLiteral("qrOrdersList"))->layout();
  const auto shownInOrder = [&] {
    QStringList tables;
    for (int i = 0; i < column->count(); ++i)
      if (QWidget* w = column->itemAt(i)->widget()) tables << shown(w, "qrOrderTable");
    return tables;
  };
  const auto cardOf = [&](const QString& table) -> QWidget* {
    for (int i = 0; i < column->count(); ++i)
      if (QWidget* w = column->itemAt(i)->widget(); w && shown(w, "qrOrderTable") == table) return w;
    return nullptr;
  };
  QWidget* twelve = cardOf("Table: T 12");
  QWidget* six = cardOf("Table: T 6");
  ASSERT_TRUE(twelve && six);
  const int built = page->cardsBuilt();
  // More new orders than a turn makes, one changed and one gone: the made
  // range keeps its length, newest first.
  for (int n = 20; n <= 25; ++n) add(n);
  Record ten = store::QrOrder::get("o10").value();
  ten["finalTotal"] = 9;
  store::QrOrder::update(ten);
  store::QrOrder::remove("o8");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->cardsBuilt() == built + 7; }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(page->cardsBuilt(), built + 7);
  QStringList want;
  for (int n : {25, 24, 23, 22, 21, 20, 12, 11, 10, 9, 7, 6}) want << QStringLiteral("Table: T %1").arg(n);
  EXPECT_EQ(shownInOrder(), want);
  EXPECT_EQ(cardOf("Table: T 12"), twelve);
  EXPECT_EQ(cardOf("Table: T 6"), six);
  EXPECT_EQ(shown(cardOf("Table: T 10"), "qrOrderTotal"), "SAR 9.00");
  EXPECT_EQ(page->findChildren<QFrame*>(QStringLiteral("qrOrderCard")).size(), 12);
}

TEST_F(QrOrdersScreen, CancelKeepsTheOrderAndRejectDeletesIt) {
  store::QrOrder::add(order("a", 1));
  QROrdersPage* page = open();
  tap(page, "rejectButton");
  ui::DialogBox* ask = test_support::waitForDialog();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->titleText()->shownText(), "Reject Order?");
  ask->findChild<QPushButton*>(QStringLiteral("cancelReject"))->click();
  QTest::qWait(50);
  EXPECT_TRUE(store::QrOrder::get("a"));

  tap(page, "rejectButton");
  ask = test_support::waitForDialog();
  ASSERT_TRUE(ask);
  ask->findChild<QPushButton*>(QStringLiteral("confirmReject"))->click();
  EXPECT_EQ(test_support::takeToast(), "Order Rejected.");
  EXPECT_FALSE(store::QrOrder::get("a"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->orders().empty(); }, 3000));
}

TEST_F(QrOrdersScreen, ARejectThatFailsSaysSo) {
  store::QrOrder::add(order("a", 1));
  QROrdersPage* page = open();
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TRIGGER keep_orders BEFORE DELETE ON qr_orders BEGIN SELECT RAISE(ABORT, 'locked'); END");
  });
  tap(page, "rejectButton");
  ui::DialogBox* ask = test_support::waitForDialog();
  ASSERT_TRUE(ask);
  ask->findChild<QPushButton*>(QStringLiteral("confirmReject"))->click();
  const QString toast = test_support::takeToast();
  EXPECT_TRUE(toast.startsWith("The order was not rejected: ")) << toast.toStdString();
  EXPECT_TRUE(store::QrOrder::get("a"));
}

TEST_F(QrOrdersScreen, AcceptOpensTheCheckoutAndLeavingItPutsTheOrderBack) {
  store::QrOrder::add(order("a", 1));
  QROrdersPage* page = open();
  tap(page, "acceptButton");
  pos::CheckoutPage* checkout = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (checkout = qobject_cast<pos::CheckoutPage*>(nav->top())) != nullptr; }, 5000));
  EXPECT_EQ(pendingOf("a"), 2);
  EXPECT_EQ(checkout->inputs().tableName.value_or(QString()), "Table 5");
  EXPECT_EQ(checkout->inputs().customerName, "Walk In Customer");
  ASSERT_TRUE(checkout->inputs().cart.contains("p-tea"));
  EXPECT_EQ(checkout->inputs().cart["p-tea"]["quantity"], 2.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->orders().empty(); }, 3000));  // claimed: not listed
  nav->pop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pendingOf("a") == Record(1); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->orders().size() == 1; }, 3000));
}

TEST_F(QrOrdersScreen, TooLateWhenAnotherDeviceHasItOrItIsGone) {
  store::QrOrder::add(order("a", 1));
  store::QrOrder::add(order("b", 1));
  QROrdersPage* page = open();
  ASSERT_EQ(cards(page).size(), 2);
  // Another device claims one and deletes the other after this read.
  store::QrOrder::patch(QString::fromUtf8(page->orders()[0]["id"].get<std::string>().c_str()),
                        {{"isPending", 2}});
  const std::string second = page->orders()[1]["id"];
  store::QrOrder::remove(QString::fromStdString(second));
  const Record first = page->orders()[0];
  const Record gone = page->orders()[1];
  auto accepting = page->_acceptOrder(first);
  EXPECT_EQ(test_support::takeToast(),
            QString::fromUtf8("⚠️ Too late! Another device is already processing this order."));
  auto again = page->_acceptOrder(gone);
  EXPECT_EQ(test_support::takeToast(), QString::fromUtf8("⚠️ Too late! Order no longer exists."));
  EXPECT_EQ(pendingOf(first["id"].get<std::string>().c_str()), 2);
}

TEST_F(QrOrdersScreen, AClaimThatCannotBeWrittenStopsWithTheError) {
  store::QrOrder::add(order("a", 1));
  QROrdersPage* page = open();
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse_claims BEFORE UPDATE ON qr_orders BEGIN SELECT RAISE(ABORT, 'disk full'); "
        "END");
  });
  tap(page, "acceptButton");
  const QString toast = test_support::takeToast();
  EXPECT_TRUE(toast.startsWith("Error accepting order: ")) << toast.toStdString();
  QTest::qWait(100);
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(pendingOf("a"), 1);
  EXPECT_TRUE(page->idsInProgress().isEmpty());
}

TEST_F(QrOrdersScreen, AProductNoLongerStoredStopsAndReleases) {
  Record o = order("a", 1);
  o["cart"]["p-gone"] = Record{{"id", "p-gone"}, {"name", "Old Soup"}, {"quantity", 1}, {"price", 2}};
  store::QrOrder::add(o);
  QROrdersPage* page = open();
  tap(page, "acceptButton");
  EXPECT_EQ(test_support::takeToast(), "Product Old Soup is no longer on the menu.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return pendingOf("a") == Record(1); }, 3000));
  EXPECT_EQ(nav->top(), page);
}

TEST_F(QrOrdersScreen, Screenshots) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    store::QrOrder::add(order("a", 1, "Table_5"));
    Record o = order("b", 1, "Patio_A", 30, 1700000200000);
    o["customerName"] = "Sara";
    o["customerPhone"] = "0500 123 456";
    o["customerAddress"] = "Building 4, King Fahd Road";
    store::QrOrder::add(o);
    QROrdersPage* page = open();
    EXPECT_EQ(cards(page).size(), 2);
    const auto shot = takeScreenshot(nav.get(), QStringLiteral("qr_orders_%1").arg(code));
    EXPECT_FALSE(shot.path.isEmpty());
    if (QString::fromLatin1(code) == "ar") {
      EXPECT_TRUE(test_support::showsText(page, QString::fromUtf8("طلبات QR المباشرة")));
    }
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store::QrOrder::remove("a");
    store::QrOrder::remove("b");
  }
}

}  // namespace
