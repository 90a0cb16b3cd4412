// The checkout screen: its write-off fields following each other, the split
// balance line, the credit rules, the automatic completion, the opening
// inputs, the window frame, the second screen and the pole display.

#include <tests/app/pos/checkout_screen_fixture.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/retail_window.h>
#include <app/pos/secondary_display.h>
#include <app/pos_pages/customer_display.h>
#include <app/startup/route_table.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using checkout_screen_test::CheckoutScreen;
using store::Record;

// Stands in for the host's window-mode export and counts the frames asked.
struct FrameRequests {
  // Static because the sender is handed over as a plain function and carries no object. The
  // counters are therefore shared, and only one instance should be alive at a time.
  static inline int enters = 0;
  static inline int leaves = 0;
  static inline bool accept = true;
  static bool send(int mode) {
    // Mode 3 is counted as entering the frame and mode 4 as leaving it; other modes pass
    // uncounted.
    if (mode == 3) ++enters;
    if (mode == 4) ++leaves;
    // Plays the host's answer: false means that the request was not carried out.
    return accept;
  }
  explicit FrameRequests(bool accepts = true) {
    // Each instance starts from zero, so a loop can create one per round and compare with absolute
    // counts.
    enters = leaves = 0;
    accept = accepts;
    platform::RetailWindow::setSenderForTesting(&FrameRequests::send);
  }
  // Takes the hook out again, so later tests do not count into these fields.
  ~FrameRequests() { platform::RetailWindow::setSenderForTesting(nullptr); }
};

// A secondary-display service with two displays that records what it is
// asked.
class TwoDisplays : public pos::SecondaryDisplayService {
 public:
  // Answers at once with two displays. "7" is the one the checkout is expected to pick for the
  // customer, leaving "0" alone.
  QCoro::Task<std::optional<std::vector<pos::SecondaryDisplayInfo>>> displays() override {
    co_return std::vector<pos::SecondaryDisplayInfo>{{"0", "Built-in"}, {"7", "Customer"}};
  }
  // Calls are kept as "display|route", for instance "7|customer_display_route", so a single
  // comparison covers the target, the content, the order and the number of calls.
  QCoro::Task<> showRoute(QString displayId, QString routeName) override {
    shown.push_back(displayId + "|" + routeName);
    co_return;
  }
  // Same form as for routes, with the text that was sent after the bar.
  QCoro::Task<> transferData(QString displayId, QString text) override {
    sent.push_back(displayId + "|" + text);
    co_return;
  }
  std::vector<QString> shown, sent;
};

// Types into the two linked write-off fields in turn and reads the other one after each step. The
// field typed last sets the mode and the other is worked out from it.
TEST_F(CheckoutScreen, APercentAboveAHundredPutsTheWholeGrossInTheAmountAndTheAmountLeadsAfterwards) {
  auto in = inputsFor(teaCart());
  pos::CheckoutPage* page = open(in);
  type(page, "serviceCharge", "10");
  // 150% of 125 would be 187.50; the amount stops at the gross of 125.00, so the final total
  // reaches 0 and does not go negative.
  type(page, "writeOffPercent", "150");
  EXPECT_EQ(page->state()->writeOffMode, pos::WriteOffMode::percent);
  // gross = taxable 100 + tax 15 + service charge 10
  EXPECT_EQ(fieldText(page, "writeOffAmount"), "125.00");
  EXPECT_EQ(page->totals().finalTotal, 0);
  // Now the amount leads: 25 of 125 gives 20.00 percent, and 125 less 25 leaves 100.
  type(page, "writeOffAmount", "25");
  EXPECT_EQ(page->state()->writeOffMode, pos::WriteOffMode::amount);
  EXPECT_EQ(fieldText(page, "writeOffPercent"), "20.00");
  EXPECT_EQ(page->totals().finalTotal, 100);
}

// Types three parts for each case and compares the balance line, without a toast at any point.
TEST_F(CheckoutScreen, TheSplitLineComparesExactlyAndLettersCountNothing) {
  pos::CheckoutPage* page = open(inputsFor(teaCart()));  // final total 115
  page->_selectMethod("Split");
  ASSERT_TRUE(child<QWidget>(page, "splitFields")->isVisible());
  struct Case {
    const char *cash, *card, *credit, *line;
  };
  // 100 + 14.999 is 0.001 short and still pending, although it prints as 0.00, so there is no
  // rounding tolerance. "abc" and "x" count as 0, which leaves 115 from the card alone. 100 + 20
  // is 5 too much, and empty fields leave the whole 115 pending.
  for (const Case& c :
       {Case{"100", "15", "", "Amounts perfectly matched!"}, Case{"100", "14.999", "", "Pending: SYM0.00"},
        Case{"abc", "115", "x", "Amounts perfectly matched!"},
        Case{"100", "20", "", "Excess (Change to Give): SYM5.00"}, Case{"", "", "", "Pending: SYM115.00"}}) {
    type(page, "splitCash", c.cash);
    type(page, "splitCard", c.card);
    type(page, "splitCredit", c.credit);
    // The currency symbol stands in front of the amount.
    EXPECT_EQ(child<ui::Text>(page, "splitBalance")->shownText(),
              QString::fromUtf8(c.line).replace("SYM", page->currencySymbol()))
        << c.cash << " " << c.card;
  }
  EXPECT_EQ(ui::Toast::current(), nullptr) << "no input error is ever shown";
}

TEST_F(CheckoutScreen, CreditIsRefusedForTheWalkInCustomerWhateverItsSpelling) {
  // Letter case and outer spaces do not matter, and an empty name is treated as the walk-in
  // customer too.
  for (const char* name : {"Walk In Customer", "  walk in CUSTOMER ", ""}) {
    auto in = inputsFor(teaCart());
    in.customerName = name;
    // A usable phone number is given, so that the name is the only ground left for the refusal.
    in.customerPhone = "0501234567";
    pos::CheckoutPage* page = open(in);
    page->_selectStatus("Credit");
    EXPECT_EQ(page->state()->paymentStatus, "Paid") << name;
    // Stops here when there is no toast, as the next lines dereference it.
    ASSERT_NE(ui::Toast::current(), nullptr) << name;
    EXPECT_EQ(ui::Toast::current()->message(), "Credit requires non-Cash customer and a valid phone number.");
    EXPECT_TRUE(ui::Toast::current()->isError()) << "a refusal, drawn as one: " << name;
    // Asks whether the row would show within the page, whatever the state of the windows around
    // it.
    EXPECT_FALSE(child<QWidget>(page, "customerPhone")->isVisibleTo(page)) << "no phone row for walk-in";
    // The next round must find its own toast, not this one.
    ui::Toast::dismiss();
    nav->pop();
    // Deferred deletions are carried out now, so a page the pop left for deletion is gone before
    // the next round opens another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cart helper is called again in the next round and needs product T to be absent so that
    // it can be added anew.
    store::Product::remove("T");
  }
}

// The customer picker of a later build, standing in: it pops the customer
// it was given as soon as it shows.
class PickingPage : public QWidget {
 public:
  explicit PickingPage(Record customer) : customer_(std::move(customer)) {}

 protected:
  // The pop waits for the next turn of the event loop, because popping inside the show event would
  // remove the page while it is still being pushed. The page is the timer's context, so the timer
  // dies with it.
  void showEvent(QShowEvent*) override {
    QTimer::singleShot(0, this, [this] { ui::Navigator::of(this)->pop(QVariant::fromValue(customer_)); });
  }

 private:
  Record customer_;
};

// Credit is accepted for Omar, who has a phone number. The picker then answers with Nadia, who has
// none, so credit cannot stay and the order type decides what replaces it: unpaid for dine-in,
// paid for take-away.
TEST_F(CheckoutScreen, PickingACustomerWithoutPhoneLeavesCreditByOrderType) {
  struct Case {
    core::OrderType type;
    const char* status;
    const char* tile;
  };
  for (const Case& c : {Case{core::OrderType::dineIn, "Unpaid", "Complete Sale"},
                        Case{core::OrderType::takeAway, "Paid", "Save"}}) {
    ui::Routes::define(ui::routes::kCustomerPicker, [](const Record&) -> QWidget* {
      return new PickingPage(Record{{"name", "Nadia"}, {"address", "Riyadh"}});
    });
    auto in = inputsFor(teaCart());
    in.orderType = c.type;
    in.customerName = "Omar";
    in.customerPhone = "0501234567";
    pos::CheckoutPage* page = open(in);
    page->_selectStatus("Credit");
    ASSERT_EQ(page->state()->paymentStatus, "Credit");
    EXPECT_TRUE(child<QWidget>(page, "creditNotice")->isVisible());
    // Runs until the picker has popped, so the state read below already holds the new customer.
    test_support::runTask(page->_pickCustomer());
    EXPECT_EQ(page->state()->customerName, "Nadia");
    EXPECT_EQ(page->state()->paymentStatus, c.status);
    auto* paid = page->findChild<QAbstractButton*>("statusPaid");
    auto* credit = page->findChild<QAbstractButton*>("statusCredit");
    // For the unpaid dine-in order both tiles must be off; for take-away only the paid one is on.
    EXPECT_EQ(paid->property("selected").toBool(), c.status == QStringLiteral("Paid"));
    EXPECT_FALSE(credit->property("selected").toBool()) << "neither is highlighted while unpaid";
    // Payment methods are offered only for a paid bill, which goes together with the tile reading
    // "Save" instead of "Complete Sale".
    EXPECT_EQ(child<QWidget>(page, "paymentMethods")->isVisible(), c.status == QStringLiteral("Paid"));
    EXPECT_EQ(page->findChild<QAbstractButton*>("saveTile")->text(), c.tile);
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store::Product::remove("T");
  }
  ui::Routes::clearForTesting();
  startup::registerRoutes();
}

// Pushes the page by itself instead of using open(), because the answer of the push is what shows
// that the sale finished.
TEST_F(CheckoutScreen, AutomaticCashCompletesOnceAfterTheFirstFrame) {
  auto in = inputsFor(teaCart());
  in.autoCash = true;
  auto* page = new pos::CheckoutPage(in);
  QPointer<pos::CheckoutPage> watched(page);
  auto pushed = nav->push(page);
  EXPECT_EQ(page->state()->paymentMethod, "Cash");
  // The flag is already set before the result is awaited; this is what keeps later redraws from
  // starting another sale.
  EXPECT_TRUE(page->autoCompletionDone());
  // Two redraws while the automatic sale is still under way, the situation in which a second one
  // could start.
  page->rebuild();
  page->rebuild();
  const QVariant result = test_support::runTask(std::move(pushed));
  // The page pops itself with the sale's answer; if the sale had failed, the toast tells why.
  ASSERT_TRUE(result.canConvert<Record>()) << toast().toStdString();
  const Record answer = result.value<Record>();
  EXPECT_EQ(store::text(answer, "status"), "clear");
  EXPECT_EQ(store::Order::getAll().size(), 1u) << "one sale, not one per redraw";
}

// A retention of 25 goes to the credit part of a split, while the status remains Paid. The blank
// customer name is replaced by the walk-in customer.
TEST_F(CheckoutScreen, ARetentionOpensSplitWithTheCreditField) {
  auto in = inputsFor(teaCart());
  in.retention = 25;
  in.customerName = "   ";
  pos::CheckoutPage* page = open(in);
  EXPECT_EQ(page->state()->paymentStatus, "Paid");
  EXPECT_EQ(page->state()->paymentMethod, "Split");
  EXPECT_EQ(fieldText(page, "splitCredit"), "25.00");
  EXPECT_EQ(page->state()->customerName, "Walk In Customer");
  EXPECT_EQ(labelText(page, "customerName"), "Walk In Customer");
}

TEST_F(CheckoutScreen, TheFullScreenFrameIsLeftOnlyWhenItWasEntered) {
  for (bool accepted : {true, false}) {
    // Created before the page, so the enter request is counted, and destroyed at the end of the
    // round, after the leave request.
    FrameRequests frame(accepted);
    open(inputsFor(teaCart()));
    EXPECT_EQ(FrameRequests::enters, 1);
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // When the host refused the frame, there is nothing to leave and no second request may be
    // sent.
    EXPECT_EQ(FrameRequests::leaves, accepted ? 1 : 0) << accepted;
    store::Product::remove("T");
  }
}

TEST_F(CheckoutScreen, ASecondDisplayShowsTheCustomerRouteAndGoesIdleOnClose) {
  auto displays = std::make_shared<TwoDisplays>();
  // Has to be in place before the page opens, as the page looks for displays on its own.
  pos::SecondaryDisplayService::installForTesting(displays);
  pos::CheckoutPage* page = open(inputsFor(teaCart()));
  // The lookup runs as a task, so the result shows up only after some turns of the event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->secondScreenOpen(); }, 2000));
  EXPECT_EQ(page->secondDisplayId(), "7");
  // Comparing the whole list also shows that the route was asked for exactly once and not on the
  // built-in display.
  EXPECT_EQ(displays->shown, (std::vector<QString>{"7|customer_display_route"}));
  EXPECT_FALSE(ui::Routes::has("customer_display_route")) << "the application registers no screen there";
  nav->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Gives the message sent on closing a turn of the event loop before the list is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(displays->sent, (std::vector<QString>{"7|{\"action\":\"idle_screen\"}"}));
  pos::SecondaryDisplayService::installForTesting(nullptr);
}

TEST_F(CheckoutScreen, WithoutASecondDisplayItRunsOnOneScreen) {
  // Capture begins before the page opens, so the line cannot be written unseen.
  test_support::LogCapture log;
  pos::CheckoutPage* page = open(inputsFor(teaCart()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log.contains("No secondary display found. Running in single-screen mode."); }, 2000));
  EXPECT_FALSE(page->secondScreenOpen());
}

TEST_F(CheckoutScreen, CdsShowsASnapshotOfTheLatestRebuild) {
  pos::CheckoutPage* page = open(inputsFor(teaCart(2)));
  child<QAbstractButton>(page, "cds")->click();
  // The third level is the customer display, above the checkout and the page beneath it. It opens
  // asynchronously, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 3; }, 2000));
  auto* display = qobject_cast<pos::CustomerDisplayScreen*>(nav->top());
  ASSERT_NE(display, nullptr);
  // Two teas at 115 each.
  EXPECT_EQ(display->data().finalTotal, 230);
  EXPECT_EQ(display->currencySymbol(), "ر.س");
  // Typing into the covered checkout changes its own totals; the display keeps the figures it was
  // given when it opened.
  type(page, "serviceCharge", "5");
  EXPECT_EQ(display->data().finalTotal, 230) << "a snapshot, not a live view";
  nav->pop();
}

// A split whose parts exceed the bill is refused at Save in the colours and
// sign of a failure, over the screen the cashier is looking at.
TEST_F(CheckoutScreen, ARefusedSplitLooksLikeAFailure) {
  for (const char* language : {"en", "ar"}) {
    // The colour must not depend on the wording, so the same refusal is produced in both
    // languages.
    test_support::startSourceLanguage(language);
    pos::CheckoutPage* page = open(inputsFor(teaCart()));  // final total 115
    nav->resize(900, 1100);
    page->_selectMethod("Split");
    // 100 + 20 makes 120 against a bill of 115.
    type(page, "splitCash", "100");
    type(page, "splitCard", "20");
    ui::Toast::dismiss();
    child<QAbstractButton>(page, "saveTile")->click();
    // Saving runs as a task, so the refusal appears some time after the click.
    ASSERT_TRUE(QTest::qWaitFor([] { return ui::Toast::current() != nullptr; }, 3000)) << language;
    ui::ToastView* toast = ui::Toast::current();
    // While the toast is still growing, its box and colour are not final and the screenshot would
    // be measured wrongly.
    QTest::qWait(ui::ToastView::kArrivalMs + 50);  // grown in
    EXPECT_TRUE(toast->isError()) << language;
    const auto shot = takeScreenshot(nav.get(), QString("checkout_split_refused_") + language);
    // The picture is taken of the navigator, so the toast's box is converted to the navigator's
    // coordinates before it is measured.
    const QRect box(toast->mapTo(nav.get(), toast->boxRect().topLeft()), toast->boxRect().size());
    // The dominant colour is compared because the text and the sign inside the box have colours of
    // their own.
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(box), ui::Palette::toastError)) << language;
    // The refusal comes before anything is stored.
    EXPECT_EQ(store::Order::count(), 0);
    ui::Toast::dismiss();
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store::Product::remove("T");
    test_support::resetLanguage();
  }
}

// Both languages: the bar keeps back, title, cloud orders and CDS left to
// right; the panels read in the language's direction.
TEST_F(CheckoutScreen, LooksFinishedInEnglishAndArabic) {
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    auto in = inputsFor(teaCart(2));
    // A named customer with a phone number, since the second picture needs credit to be accepted.
    in.customerName = "Omar Saleh";
    in.customerPhone = "0501234567";
    in.customerAddress = "King Fahd Road, Riyadh";
    in.writeOff = 0.4;
    pos::CheckoutPage* page = open(in);
    page->_selectMethod("Split");
    // Covers only part of the bill, so the first picture shows a split that is still pending.
    type(page, "splitCash", "100");
    nav->resize(900, 1500);
    QCoreApplication::processEvents();
    auto* back = child<QWidget>(page, "back");
    auto* cds = child<QWidget>(page, "cds");
    // Holds in Arabic too, where an ordinary row would be mirrored.
    EXPECT_LT(back->mapTo(page, QPoint()).x(), cds->mapTo(page, QPoint()).x()) << language;
    EXPECT_EQ(child<ui::Text>(page, "checkoutTitle")->shownText(),
              QString(language) == "ar" ? QStringLiteral("الدفع") : QStringLiteral("Checkout"));
    saveScreenshot(nav.get(), QString("checkout_") + language);
    // The same open page is switched to credit for the second picture of each language.
    page->_selectStatus("Credit");
    QCoreApplication::processEvents();
    saveScreenshot(nav.get(), QString("checkout_credit_") + language);
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store::Product::remove("T");
    test_support::resetLanguage();
  }
}

// The bar keeps back, title, cloud orders and CDS left to right in both
// right-to-left languages, also when the language turns while the screen is
// open (the hub's language picker turns the whole application).
TEST_F(CheckoutScreen, TheBarStaysLeftToRightInArabicAndUrdu) {
  for (const char* language : {"ar", "ur"}) {
    // Each language is tried twice: set before the page is built, and turned from English while
    // the page is open.
    for (const bool turnedWhileOpen : {false, true}) {
      test_support::startSourceLanguage(turnedWhileOpen ? "en" : language);
      pos::CheckoutPage* page = open(inputsFor(teaCart()));
      if (turnedWhileOpen) test_support::startSourceLanguage(language);
      nav->resize(900, 700);
      QCoreApplication::processEvents();
      // Makes sure that the application really is right to left; otherwise the order below would
      // hold without proving anything.
      ASSERT_EQ(QApplication::layoutDirection(), Qt::RightToLeft) << language;
      // Left edge of a child in the page's coordinates, so that children with different parents
      // can be compared.
      auto x = [page](const char* name) { return child<QWidget>(page, name)->mapTo(page, QPoint()).x(); };
      const int title = child<QWidget>(page, "checkoutTitle")->mapTo(page, QPoint()).x();
      EXPECT_LT(x("back"), title) << language << " " << turnedWhileOpen;
      EXPECT_LT(title, x("cloudOrders")) << language << " " << turnedWhileOpen;
      EXPECT_LT(x("cloudOrders"), x("cds")) << language << " " << turnedWhileOpen;
      // One picture per language is enough, as both ways of getting there should look the same.
      if (!turnedWhileOpen) saveScreenshot(nav.get(), QString("checkout_bar_") + language);
      nav->pop();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      store::Product::remove("T");
      test_support::resetLanguage();
    }
  }
}

}  // namespace
