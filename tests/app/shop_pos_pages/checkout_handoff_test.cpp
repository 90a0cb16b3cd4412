// Handing the cart to the checkout: what the shortcuts complete, what a
// checkout left without a sale keeps, the retention the construction page
// asks first, and what each form forgets when the invoice is cleared.

#include <tests/app/shop_pos_pages/compact_fixture.h>

#include <app/pos_pages/checkout.h>
#include <app/pos_pages/checkout_page.h>
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>
#include <app/store/order.h>

#include <app/startup/route_table.h>
#include <app/ui/routes.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

namespace compact_test {
namespace {

using shop_pos::MobilePosPage;

class CompactCheckout : public CompactScreen {
 protected:
  // Polls for up to three seconds and returns null if no checkout page came to the top, so callers
  // must assert before using the result.
  pos::CheckoutPage* waitForCheckout() {
    pos::CheckoutPage* page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = qobject_cast<pos::CheckoutPage*>(nav->top())) != nullptr; },
                          3000);
    return page;
  }
  void setCustomer(MobilePosPage* page, const QString& name) {
    withDialog(page->_addCustomerForInvoice(), [&](ui::DialogBox* d) {
      fieldOf(d, 0)->setText(name);
      buttonOf(d, "Save")->click();
    });
  }
};

TEST_F(CompactCheckout, CashCompletesAtOnceAndEmptiesCartAndCustomer) {
  product("P1", "Cover");
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  setCustomer(page, "Huda");
  EXPECT_EQ(messageOn(page), "Customer added");
  // The first argument asks for the cash shortcut and the second for the card one. With cash the
  // checkout completes by itself, so the task can be run to its end without anything being popped.
  auto paying = page->_checkout(true, false);
  run(std::move(paying));
  EXPECT_TRUE(cart().empty());
  EXPECT_FALSE(page->customerName().has_value());
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(store::Order::getAll().size(), 1u);
  EXPECT_EQ(nav->top(), page);
}

TEST_F(CompactCheckout, PayThenBackKeepsCartAndCustomerAndASecondCheckoutOpensNothing) {
  product("P1", "Cover");
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  setCustomer(page, "Huda");
  auto paying = page->_checkout(false, false);
  pos::CheckoutPage* checkout = waitForCheckout();
  ASSERT_NE(checkout, nullptr);
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(page->cashButton()->isEnabled());
  // Read while the first checkout is open, so that the second call can be shown to leave the stack
  // as it was.
  const int depth = nav->depth();
  run(page->_checkout(true, false));
  EXPECT_EQ(nav->depth(), depth) << "a second checkout opens nothing";
  EXPECT_EQ(checkout->inputs().customerName, "Huda");
  EXPECT_EQ(checkout->inputs().orderType, core::OrderType::takeAway);
  // Closing without a result stands for the cashier going back. The first task is still waiting on
  // that page and can finish only after this.
  nav->pop();
  run(std::move(paying));
  EXPECT_EQ(cartKeys(), QStringList{"P1"});
  EXPECT_EQ(page->customerName(), QString("Huda"));
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->cashButton()->isEnabled());
}

TEST_F(CompactCheckout, AnEmptyCartOpensNoCheckout) {
  MobilePosPage* page = open();
  EXPECT_FALSE(page->payButton()->isEnabled());
  // Called directly as well, because the disabled button alone wouldn't show that the checkout
  // itself refuses an empty cart.
  run(page->_checkout(true, false));
  EXPECT_EQ(nav->top(), page);
}

TEST_F(CompactCheckout, TheRetentionGoesToTheCheckoutAsItsCreditPart) {
  // With no tax, the value before tax equals the bill, which keeps the retention figures below
  // easy to follow.
  product("P1", "Tiling", {{"tax", 0}});
  auto* page = open<shop_pos::ConstructionPosPage>();
  // The line is put into the cart behind the page's back to skip the work dialog, so the page has
  // to be redrawn before it checks out.
  cart()["P1"] = shop_pos::unitLine(productOf("P1"));
  shop_pos::applyPricedLine(cart()["P1"], {787.5, 1, "job"}, true);
  page->redraw();
  auto paying = page->_checkout(true, false);
  ui::DialogBox* retention = test_support::waitForDialog();
  ASSERT_NE(retention, nullptr);
  auto* value = retention->findChild<ui::CustomTextFromField*>("retentionValue");
  auto* confirm = retention->findChild<QPushButton*>("pricingConfirm");
  // The retention works on the bill rounded to whole units: 787.5 becomes 788, 10% of it is 78.80,
  // and 709.20 remains to collect.
  value->setText("10");
  EXPECT_EQ(retention->findChild<QLabel*>("retentionCollectNow")->text(),
            "Collect now (estimate): SAR 709.20");
  for (const char* refused : {"100.01", "2,5"}) {
    value->setText(refused);
    EXPECT_FALSE(confirm->isEnabled()) << refused;
  }
  value->setText("100");
  EXPECT_TRUE(confirm->isEnabled());
  // The same field now holds an amount instead of a percentage, and 1000 is more than the bill of
  // 788.
  retention->findChild<QRadioButton*>("retentionFixed")->setChecked(true);
  value->setText("1000");
  EXPECT_FALSE(confirm->isEnabled());
  retention->findChild<QRadioButton*>("retentionPercent")->setChecked(true);
  value->setText("10");
  confirm->click();
  pos::CheckoutPage* checkout = waitForCheckout();
  ASSERT_NE(checkout, nullptr);
  EXPECT_DOUBLE_EQ(checkout->inputs().retention, 78.80) << "10% of the bill of 788";
  EXPECT_FALSE(checkout->inputs().autoCash) << "no shortcut with a retention";
  EXPECT_EQ(checkout->state()->paymentMethod, "Split");
  EXPECT_EQ(checkout->state()->credit, "78.80");
  // Gives an automatic completion time to happen; without the wait, the empty order list would
  // prove little.
  QTest::qWait(50);
  EXPECT_EQ(store::Order::getAll().size(), 0u) << "no auto-completion";
  nav->pop();
  run(std::move(paying));
  EXPECT_FALSE(page->busy());
}

TEST_F(CompactCheckout, CancellingTheRetentionKeepsEverything) {
  product("P1", "Tiling");
  auto* page = open<shop_pos::ConstructionPosPage>();
  // Adds the plain catalogue product without a pricing dialog, so the only dialog to wait for is
  // the retention.
  page->_addCatalogProduct(productOf("P1"));
  withDialog(page->_checkout(false, false),
             [](ui::DialogBox* d) { d->findChild<QPushButton*>("pricingCancel")->click(); });
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(cartKeys(), QStringList{"P1"});
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->cashButton()->isEnabled());
}

// A checkout that closes at once with the given answer, as a finished sale
// (paid, on credit or unpaid) or a checkout left without a sale does.
void answerCheckoutWith(std::optional<QString> status, Record* seen) {
  // Replaces the checkout route for the whole process until the routes are registered again. The
  // record behind `seen` is written when the page is built, so it must outlive the checkout.
  ui::Routes::define(ui::routes::kCheckout, [status, seen](const Record& argument) -> QWidget* {
    *seen = argument;
    auto* page = new QWidget;
    // The pop is put off to the event loop because the page isn't on the navigator yet while the
    // route is still building it.
    QTimer::singleShot(0, page, [page, status] {
      Record answer = Record::object();
      if (status) answer["status"] = status->toStdString();
      if (status) store::Cart::cart() = Record::object();  // the checkout empties it after any sale
      ui::Navigator::of(page)->pop(status ? QVariant::fromValue(answer) : QVariant());
    });
    return page;
  });
}

TEST_F(CompactCheckout, WhatEachCheckoutAnswerLeavesOnTheCarServicePage) {
  auto restore = qScopeGuard([] { startup::registerRoutes(); });
  struct Case {
    std::optional<QString> status;
    bool cartKept, customerKept, vehicleKept;
  };
  // "clear" forgets customer and vehicle along with the cart, "order_placed" empties only the
  // cart, and no answer keeps all three.
  for (const Case& c : {Case{"clear", false, false, false}, Case{"order_placed", false, true, true},
                        Case{std::nullopt, true, true, true}}) {
    Record seen;
    answerCheckoutWith(c.status, &seen);
    product("J1", "Brake job");
    auto* page = open<shop_pos::CarServicePosPage>();
    withDialog(page->_add(productOf("J1"), true), [](ui::DialogBox* d) {
      d->findChild<ui::CustomTextFromField*>("jobPlate")->setText("KLM 5820");
      d->findChild<QPushButton*>("pricingConfirm")->click();
    });
    setCustomer(page, "Huda");
    run(page->_checkout(false, true));
    const QString label = c.status.value_or("left without a sale");
    EXPECT_EQ(store::text(seen, "orderType"), "takeAway") << label.toStdString();
    EXPECT_TRUE(seen.value("autoCard", false)) << label.toStdString();
    EXPECT_EQ(store::text(seen, "customerName"), "Huda") << label.toStdString();
    EXPECT_EQ(!cart().empty(), c.cartKept) << label.toStdString();
    EXPECT_EQ(page->customerName().has_value(), c.customerKept) << label.toStdString();
    EXPECT_EQ(page->vehicle().plate == "KLM 5820", c.vehicleKept) << label.toStdString();
    EXPECT_FALSE(page->busy());
    nav->pop();
    // An unfinished sale leaves its line in the shared cart, so cart and product are removed
    // before the next case starts.
    cart() = Record::object();
    store::Product::remove("J1");
  }
}

}  // namespace
}  // namespace compact_test
