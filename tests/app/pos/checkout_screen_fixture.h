#pragma once
// A checkout screen on a shown navigator over a sale fixture (company
// profile, open work period, secure store), with helpers to type into its
// fields and read what it shows.

#include <tests/app/pos/sale_screen_fixture.h>
#include <tests/support/records.h>

#include <app/pos/cart_lines.h>
#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace checkout_screen_test {

using store::Record;

class CheckoutScreen : public sale_test::SaleScreenTest {
 protected:
  CheckoutScreen() : SaleScreenTest({900, 1100}) {}
  void forgetKept() override { pos::SerialCustomerDisplay::resetForTesting(); }

  // Two products: tea at 115 with 15 % tax included, a biscuit at 10.
  Record teaCart(double teaQuantity = 1) {
    addProduct("T", "Tea", 100, {{"price", 115}, {"retailPrice", 115}, {"tax", 15}});
    Record cart = Record::object();
    Record tea = pos::tapLine(*store::Product::get("T"), true);
    tea["quantity"] = teaQuantity;
    cart["T"] = tea;
    return cart;
  }

  pos::CheckoutInputs inputsFor(const Record& cart) {
    pos::CheckoutInputs in;
    in.cart = cart;
    in.account = company();
    return in;
  }

  // Pushes the screen and waits for its company profile.
  pos::CheckoutPage* open(pos::CheckoutInputs in) {
    auto* page = new pos::CheckoutPage(std::move(in));
    pushing_ = std::make_unique<QCoro::Task<QVariant>>(nav->push(page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->companyLoaded(); }, 3000));
    QCoreApplication::processEvents();
    return page;
  }

  template <class W = ui::CustomTextFromField>
  static W* child(QWidget* page, const char* name) {
    W* w = page->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Types `text` into the field the way a person does: the old text
  // selected and typed over.
  static void type(QWidget* page, const char* name, const QString& text) {
    auto* f = child(page, name);
    ASSERT_NE(f, nullptr);
    QLineEdit* edit = f->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();  // the other write-off field follows after the frame
  }
  static QString fieldText(QWidget* page, const char* name) { return child(page, name)->text(); }
  static QString labelText(QWidget* page, const char* name) { return child<QLabel>(page, name)->text(); }
};

}  // namespace checkout_screen_test
