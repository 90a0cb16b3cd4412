#pragma once
// The main selling screen pushed onto a navigator of its own over a fresh
// data root with the company profile and an open work period, with the
// waits and readers the screen's tests share.

#include <tests/app/pos/sale_screen_fixture.h>
#include <tests/support/run_task.h>

#include <app/pos/sell_catalog.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace sale_test {

using pos::PointOfSalePage;

class SellingScreen : public sale_test::SaleScreenTest {
 protected:
  SellingScreen() : SaleScreenTest({1250, 760}) {}
  void forgetKept() override {
    pos::SerialCustomerDisplay::resetForTesting();
    pos::SellCatalog::forget();
  }

  // Pushes the screen at `width` and waits for its first product load.
  PointOfSalePage* open(int width = 1250, int height = 760, const Record& account = Record()) {
    nav->resize(width, height);
    auto* page = new PointOfSalePage(account.is_null() ? company() : account);
    pushing_ = std::make_unique<QCoro::Task<QVariant>>(nav->push(page));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->shownLoads() > 0 && page->categories() && page->taxRead(); }, 3000));
    QCoreApplication::processEvents();
    return page;
  }
  // Waits until a load started now has reached the grid.
  static void settle(PointOfSalePage* page) {
    const int counter = page->loadCounter();
    (void)QTest::qWaitFor([&] { return page->shownLoads() >= counter && page->loadCounter() == counter; },
                          3000);
    QTest::qWait(20);
    QCoreApplication::processEvents();
  }
  static QStringList shownIds(PointOfSalePage* page) {
    QStringList ids;
    for (const Record& p : page->products()) ids << store::text(p, "id");
    return ids;
  }
  static void typeSearch(PointOfSalePage* page, const QString& text) {
    page->searchField()->setText(text);
    settle(page);
  }
  static QString toastText() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }
  static const Record& cart() { return store::Cart::cart(); }
  static QRect rectIn(const QWidget* w, const QWidget* page) { return {w->mapTo(page, QPoint()), w->size()}; }
};

}  // namespace sale_test
