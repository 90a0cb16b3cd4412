#pragma once
// A compact selling page pushed onto a navigator of its own over a fresh
// data root with the company profile and an open work period, and the waits
// and readers its tests share.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/run_task.h>

#include <app/pos/sell_catalog.h>
#include <app/shop_pos_pages/mobile_pos_page.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace compact_test {

using store::Record;

class CompactScreen : public sale_test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
    pos::SellCatalog::forget();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1200, 760);
    nav->replaceAll(new QWidget);  // the hub the page returns to
    nav->show();
  }
  void TearDown() override {
    pushing_.reset();
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pos::SellCatalog::forget();
    SaleTest::TearDown();
  }

  // Pushes `page` at `width` and waits for its categories.
  template <class Page = shop_pos::MobilePosPage>
  Page* open(int width = 1200, const Record& account = Record()) {
    nav->resize(width, 760);
    auto* page = new Page(account.is_null() ? company() : account);
    pushing_ = std::make_unique<QCoro::Task<QVariant>>(nav->push(page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 3000));
    QCoreApplication::processEvents();
    return page;
  }
  static void run(QCoro::Task<> task) { test_support::runTask(std::move(task)); }
  // Runs `task` while `answer` handles the dialog it opens.
  template <class Answer>
  static void withDialog(QCoro::Task<> task, Answer answer) {
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr) << "no dialog opened";
    answer(dialog);
    test_support::runTask(std::move(task));
  }
  static ui::CustomTextFromField* fieldOf(QWidget* dialog, int index = 0) {
    const auto fields = dialog->findChildren<ui::CustomTextFromField*>();
    return index < fields.size() ? fields[index] : nullptr;
  }
  static QPushButton* buttonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  static QString messageOn(QWidget* page) {
    ui::MessageBarView* bar = ui::MessageBar::current(page);
    return bar ? bar->message() : QString();
  }
  static Record& cart() { return store::Cart::cart(); }
  static QStringList cartKeys() {
    QStringList keys;
    for (const auto& [k, v] : cart().items()) keys << QString::fromStdString(k);
    return keys;
  }
  // A product with a barcode of its own ("BC" + id) unless told.
  static void product(const QString& id, const QString& name, const Record& overrides = Record::object()) {
    Record fields = {{"barcode", ("BC" + id).toStdString()}};
    for (const auto& [k, v] : overrides.items()) fields[k] = v;
    addProduct(id, name, 50, fields);
  }
  static Record productOf(const QString& id) { return *store::Product::get(id); }

  std::unique_ptr<ui::Navigator> nav;
  std::unique_ptr<QCoro::Task<QVariant>> pushing_;
};

}  // namespace compact_test
