#pragma once
// A compact selling page pushed onto a navigator of its own over a fresh
// data root with the company profile and an open work period, and the waits
// and readers its tests share.

#include <tests/app/pos/sale_screen_fixture.h>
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

class CompactScreen : public sale_test::SaleScreenTest {
 protected:
  CompactScreen() : SaleScreenTest({1200, 760}) {}
  void forgetKept() override { pos::SellCatalog::forget(); }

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
  static Record productOf(const QString& id) { return *store::Product::get(id); }
};

}  // namespace compact_test
