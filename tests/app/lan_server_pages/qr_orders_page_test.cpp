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
#include <app/ui/theme.h>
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

#include <map>
#include <memory>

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
  // Order n: id "o<n>", table T_<n>, the later the larger n.
  static Record numbered(int n, Record total = 1) {
    const std::string id = "o" + std::to_string(n), table = "T_" + std::to_string(n);
    return order(id.c_str(), 1, table.c_str(), total, 1700000000000 + n);
  }
  // Scrolled to the list's end until `n` cards are made.
  static bool madeByScrolling(QROrdersPage* page, int n) {
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    return QTest::qWaitFor(
        [&] {
          bar->setValue(bar->maximum());
          return page->cardsMade() == n;
        },
        8000);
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
  // The tables of the cards as the cashier sees them, top to bottom: the
  // list scrolled through, each card on show placed where it stands.
  static QStringList shownInOrder(QROrdersPage* page) {
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    QWidget* view = page->scrollArea()->viewport();
    QWidget* list = page->findChild<QWidget*>(QStringLiteral("qrOrdersList"));
    std::map<int, QString> byPlace;
    const int was = bar->value();
    for (int value = 0;; value += std::max(1, view->height() / 2)) {
      bar->setValue(std::min(value, bar->maximum()));
      settle();
      for (QFrame* card : cards(page))
        if (card->isVisible() && QRect(card->mapTo(view, QPoint()), card->size()).intersects(view->rect()))
          byPlace[card->mapTo(list, QPoint()).y()] = shown(card, "qrOrderTable");
      if (value >= bar->maximum()) break;
    }
    bar->setValue(was);
    settle();
    QStringList tables;
    for (const auto& [y, table] : byPlace) tables << table;
    return tables;
  }
  // What the last change left queued is done: a change of size goes up
  // from layout to layout, one posted request a turn.
  static void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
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
  // One card in the turn of the step, the others it asked for in later
  // turns: a turn that makes several holds the UI thread.
  EXPECT_EQ(page->cardsMade(), QROrdersPage::kCardBatch + 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->cardsMade() >= 2 * QROrdersPage::kCardBatch; }, 2000));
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
  EXPECT_EQ(shownInOrder(page), QStringList({"Table: T 4", "Table: T 3", "Table: T 2", "Table: T 1"}));
  EXPECT_EQ(shown(cardOf("T 2"), "qrOrderTotal"), "SAR 20.00");
  // The same list again makes nothing.
  QTest::qWait(600);
  EXPECT_EQ(page->cardsBuilt(), 5);
}

TEST_F(QrOrdersScreen, APollOfManyNewOrdersEndsWithEveryCardInTheListsOrder) {
  const auto add = [](int n) { store::QrOrder::add(numbered(n)); };
  for (int n = 1; n <= 12; ++n) add(n);
  QROrdersPage* page = open();
  ASSERT_TRUE(madeByScrolling(page, 12));
  // The card made for a table, on show or not.
  const auto cardOf = [&](const QString& table) -> QWidget* {
    for (QFrame* card : cards(page))
      if (shown(card, "qrOrderTable") == table) return card;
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
  EXPECT_EQ(cardOf("Table: T 12"), twelve);
  EXPECT_EQ(cardOf("Table: T 6"), six);
  EXPECT_EQ(shown(cardOf("Table: T 10"), "qrOrderTotal"), "SAR 9.00");
  EXPECT_EQ(page->findChildren<QFrame*>(QStringLiteral("qrOrderCard")).size(), 12);
  // Scrolled through, the list's end makes the cards of older orders after
  // these.
  QStringList want;
  for (int n : {25, 24, 23, 22, 21, 20, 12, 11, 10, 9, 7, 6}) want << QStringLiteral("Table: T %1").arg(n);
  EXPECT_EQ(shownInOrder(page).mid(0, want.size()), want);
}

// With many cards made, only those near the view are on show; the others
// are room. Each card on show must stand where the whole list of made cards
// puts it, at any scroll, after a poll and after a change of language that
// rewrites the cards off show: the same pixels as the list with every made
// card on show, and the same scroll range.
TEST_F(QrOrdersScreen, TheCardsOnShowStandWhereTheWholeListPutsThem) {
  // Cards of many heights: no to three lines, long names that wrap, a phone
  // and an address.
  const auto add = [](int n) {
    Record o = numbered(n, n);
    for (int line = 1; line < n % 4; ++line)
      o["cart"]["x" + std::to_string(line)] =
          Record{{"name", "Dish " + std::to_string(line)}, {"quantity", line}};
    if (n % 4 == 0) o["cart"] = Record::object();
    if (n % 3 == 0)
      o["customerName"] = "A guest whose name is long enough to wrap onto a second line of the card " +
                          std::string(std::size_t(n), 'x');
    if (n % 5 == 0) {
      o["customerPhone"] = "0500 123 456";
      o["customerAddress"] = "Building 4, King Fahd Road";
    }
    store::QrOrder::add(o);
  };
  for (int n = 1; n <= 40; ++n) add(n);
  const Record account{{"currencySymbol", "SAR "}};
  auto windowed = std::make_unique<QROrdersPage>(account);
  auto whole = std::make_unique<QROrdersPage>(account);
  whole->setWholeColumnForTesting(true);
  for (QROrdersPage* page : {windowed.get(), whole.get()}) {
    page->resize(1000, 700);
    page->show();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !windowed->loading() && !whole->loading(); }, 5000));
  ASSERT_TRUE(madeByScrolling(windowed.get(), 40));
  ASSERT_TRUE(madeByScrolling(whole.get(), 40));
  const auto onShow = [](QROrdersPage* page) {
    int n = 0;
    for (QFrame* card : cards(page)) n += card->isVisible();
    return n;
  };
  const auto sameAt = [&](const char* when) {
    settle();
    QScrollBar* a = windowed->scrollArea()->verticalScrollBar();
    QScrollBar* b = whole->scrollArea()->verticalScrollBar();
    ASSERT_EQ(a->maximum(), b->maximum()) << when;
    for (int value : {0, 350, 1234, a->maximum() / 2, a->maximum() - 500, a->maximum()}) {
      a->setValue(value);
      b->setValue(value);
      settle();
      EXPECT_LT(onShow(windowed.get()), 15) << when;
      EXPECT_TRUE(windowed->scrollArea()->viewport()->grab().toImage() ==
                  whole->scrollArea()->viewport()->grab().toImage())
          << when << ", scrolled to " << value;
      // And no card is squeezed below its height, which cuts its text.
      for (QROrdersPage* page : {windowed.get(), whole.get()})
        for (QFrame* card : cards(page)) {
          if (!card->isVisible()) continue;
          EXPECT_EQ(card->height(), QWidgetItem(card).heightForWidth(card->width()))
              << when << ", " << shown(card, "qrOrderTable").toStdString();
        }
    }
  };
  EXPECT_EQ(onShow(whole.get()), 40);
  sameAt("all made");
  // A poll with new orders on top and one gone in the middle.
  for (int n = 41; n <= 43; ++n) add(n);
  store::QrOrder::remove("o20");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return windowed->orders().size() == 42 && whole->orders().size() == 42; }, 3000));
  QTest::qWait(100);
  sameAt("after a poll");
  {
    test_support::InLanguage arabic("ar");
    QTest::qWait(100);
    sameAt("in Arabic");
  }
}

// A card off show tells no layout when its texts change (a change of
// language writes them again): the room kept for it must follow all the same.
TEST_F(QrOrdersScreen, ACardOffShowThatGrowsGetsItsRoom) {
  for (int n = 1; n <= 20; ++n) store::QrOrder::add(numbered(n));
  QROrdersPage* page = open();
  ASSERT_TRUE(madeByScrolling(page, 20));
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  bar->setValue(0);
  settle();
  QFrame* last = nullptr;
  for (QFrame* card : cards(page))
    if (shown(card, "qrOrderTable") == "Table: T 1") last = card;
  ASSERT_TRUE(last);
  ASSERT_TRUE(last->isHidden());
  const int was = bar->maximum();
  const int height = QWidgetItem(last).heightForWidth(ui::metrics::listColumn);
  last->findChild<ui::Text*>(QStringLiteral("qrOrderCustomer"))
      ->setText(QStringLiteral("@arg0"),
                {{QStringLiteral("arg0"), QStringLiteral("A long line of text ").repeated(12)}});
  settle();
  last->layout()->activate();  // its nested rows measured again
  const int grown = QWidgetItem(last).heightForWidth(ui::metrics::listColumn);
  ASSERT_GT(grown, height);
  EXPECT_EQ(bar->maximum(), was + grown - height);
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
