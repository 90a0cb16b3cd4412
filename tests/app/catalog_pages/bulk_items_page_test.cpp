// The bulk items update as a person meets it: the checks shown in red, the
// confirmation, hidden selected items still updated, the summary of a
// partly refused update, one card's save, and the page in English and
// Arabic.

#include <app/catalog_pages/bulk_items_page.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using catalog_pages::BulkItemsUpdatePage;
using store::Product;
using store::Record;

class BulkPage : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 800);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    nav->push(new QLabel("below"));
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}}));
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c2"}, {"name", "Bakery"}}));
    // Categories by id, as the editor stores them.
    dish("a", "Tea", "c1", 5);
    dish("b", "Coffee", "c1", 7);
    dish("c", "Bread", "c2", 2);
    ASSERT_TRUE(Product::add(Record{{"id", "raw"}, {"name", "Flour"}, {"as", "raw"}}));
  }
  void TearDown() override {
    if (nav) ui::MessageBar::clear(nav.get());
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }
  void dish(const char* id, const char* name, const char* category, double price) {
    ASSERT_TRUE(Product::add(Record{{"id", id},
                                    {"name", name},
                                    {"category", category},
                                    {"price", price},
                                    {"retailPrice", price},
                                    {"as", "dish"}}));
  }
  template <class Signal>
  bool waitFor(BulkItemsUpdatePage* page, Signal signal, std::function<void()> start = {}) {
    bool ended = false;
    auto c = QObject::connect(page, signal, page, [&] { ended = true; });
    if (start) start();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(c);
    return ok;
  }
  BulkItemsUpdatePage* open() {
    auto* page = new BulkItemsUpdatePage;
    bool loaded = false;
    auto c = QObject::connect(page, &BulkItemsUpdatePage::loaded, page, [&] { loaded = true; });
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    QObject::disconnect(c);
    test_support::settle();
    return page;
  }
  // Presses "Update selected items" and answers the confirmation.
  void update(BulkItemsUpdatePage* page, bool confirm = true) {
    bool done = false;
    auto c = QObject::connect(page, &BulkItemsUpdatePage::saveFinished, page, [&] { done = true; });
    page->saveBulk();
    if (!done) {
      ui::DialogBox* box = test_support::waitForDialog();
      ASSERT_NE(box, nullptr);
      if (confirm)
        box->findChild<QPushButton*>("confirm")->click();
      else
        box->reject();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    QObject::disconnect(c);
    test_support::settle();
  }
  QString bar() const {
    auto* view = ui::MessageBar::current(nav.get());
    return view ? view->message() : QString();
  }
  bool barIsRed() const {
    auto* view = ui::MessageBar::current(nav.get());
    return view && view->background() == ui::Palette::messageError;
  }
  std::unique_ptr<ui::Navigator> nav;
};

TEST_F(BulkPage, ListsDishesOnlySortedWithTheirCards) {
  BulkItemsUpdatePage* page = open();
  EXPECT_EQ(page->visibleIds(), (QStringList{"c", "b", "a"}));
  EXPECT_EQ(page->itemPrice("a"), "5.0") << "the price's text form";
  EXPECT_EQ(page->filter()->count(), 3) << "All categories, Bakery, Drinks";
  EXPECT_EQ(page->filter()->itemText(1), "Bakery");
}

TEST_F(BulkPage, WithNothingSelectedItSaysSoInRed) {
  BulkItemsUpdatePage* page = open();
  update(page);
  EXPECT_EQ(bar(), "Select at least one item.");
  EXPECT_TRUE(barIsRed());
}

TEST_F(BulkPage, ATaxOnlyUpdateReachesHiddenSelectedItemsAndOnlyTheTax) {
  BulkItemsUpdatePage* page = open();
  page->setSelected("a", true);
  page->setSelected("c", true);
  page->searchField()->setText("tea");
  EXPECT_EQ(page->visibleIds(), (QStringList{"a"}));
  ASSERT_TRUE(Product::patch("c", {{"price", 3}}));  // changed elsewhere after the load
  page->applyTax()->setChecked(true);
  page->newVat()->setText("100.5");
  update(page);
  EXPECT_EQ(bar(), "Enter a valid VAT rate between 0 and 100%.");
  ui::MessageBar::clear(nav.get());
  page->newVat()->setText("15");
  update(page);
  EXPECT_EQ(bar(), "Updated 2 item(s).");
  EXPECT_FALSE(barIsRed());
  EXPECT_EQ((*Product::get("c"))["tax"], 15.0) << "hidden by the search, still selected";
  EXPECT_EQ((*Product::get("c"))["price"], 3) << "the price changed meanwhile survives";
  EXPECT_EQ((*Product::get("c"))["name"], "Bread");
  EXPECT_FALSE(Product::get("b")->contains("tax"));
  EXPECT_TRUE(page->selectedIds().isEmpty());
  EXPECT_EQ(page->heading()->text(), "Bulk update selected items (0)");
}

TEST_F(BulkPage, APartlyRefusedUpdateSaysHowManyFailedInRed) {
  BulkItemsUpdatePage* page = open();
  page->toggleVisible();
  EXPECT_EQ(page->selectedIds().size(), 3);
  EXPECT_EQ(page->selectVisibleButton()->text(), "Unselect visible");
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON products WHEN old.id = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  page->applyPrice()->setChecked(true);
  page->newPrice()->setText("9");
  update(page);
  EXPECT_EQ(bar(), "Updated 2 item(s); failed: 1.");
  EXPECT_TRUE(barIsRed());
  EXPECT_EQ((*Product::get("a"))["retailPrice"], 9.0) << "the editor shows the new price";
}

TEST_F(BulkPage, CancellingTheConfirmationChangesNothing) {
  BulkItemsUpdatePage* page = open();
  page->setSelected("a", true);
  page->applyName()->setChecked(true);
  page->newName()->setText("Green Tea");
  update(page, false);
  EXPECT_EQ((*Product::get("a"))["name"], "Tea");
  EXPECT_EQ(page->selectedIds(), (QStringList{"a"}));
}

TEST_F(BulkPage, OneCardSavesItsOwnItem) {
  BulkItemsUpdatePage* page = open();
  page->setItemTexts("a", "Green Tea", "abc", "c1");
  ASSERT_TRUE(waitFor(page, &BulkItemsUpdatePage::saveFinished, [&] { page->saveOne("a"); }));
  EXPECT_EQ(bar(), "Check item name, price and category.");
  ui::MessageBar::clear(nav.get());
  page->setItemTexts("a", "Green Tea", "0", "c1");
  ASSERT_TRUE(waitFor(page, &BulkItemsUpdatePage::saveFinished, [&] { page->saveOne("a"); }));
  EXPECT_EQ(bar(), "Item updated successfully.");
  const Record stored = *Product::get("a");
  EXPECT_EQ(stored["name"], "Green Tea");
  EXPECT_EQ(stored["retailPrice"], 0.0);
  EXPECT_EQ(page->itemName("a"), "Green Tea") << "reloaded";
}

TEST_F(BulkPage, AMoveStoresTheCategorysIdSoItsProductsAreFoundUnderIt) {
  BulkItemsUpdatePage* page = open();
  page->setSelected("a", true);
  page->setSelected("c", true);
  page->moveCategory()->setChecked(true);
  EXPECT_EQ(page->targetCategory()->itemText(0), "Bakery") << "the picker shows names";
  page->targetCategory()->setCurrentIndex(page->targetCategory()->findText("Drinks"));
  update(page);
  EXPECT_EQ(bar(), "Updated 2 item(s).");
  EXPECT_EQ((*Product::get("c"))["category"], "c1");
  QStringList underDrinks;
  for (const Record& p : Product::findBy("category", "c1")) underDrinks << store::text(p, "id");
  underDrinks.sort();
  EXPECT_EQ(underDrinks, (QStringList{"a", "b", "c"})) << "the items page's chip reads this index";
  page->filter()->setCurrentIndex(page->filter()->findText("Drinks"));
  EXPECT_EQ(page->visibleIds(), (QStringList{"c", "b", "a"}));
  auto* picker = page->findChild<QComboBox*>("category_c");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentText(), "Drinks") << "a name, not the id";
}

TEST_F(BulkPage, ACategoryStoredByNameShowsByNameAndIsSavedAsItsId) {
  dish("d", "Cake", "Bakery", 4);    // as older bulk moves stored it
  dish("e", "Soup", "Starters", 3);  // names no category
  BulkItemsUpdatePage* page = open();
  page->filter()->setCurrentIndex(page->filter()->findText("Bakery"));
  EXPECT_EQ(page->visibleIds(), (QStringList{"c", "d"}));
  page->filter()->setCurrentIndex(0);
  struct Case {
    const char* id;
    const char* shown;
    const char* saved;
  };
  const Case cases[] = {{"a", "Drinks", "c1"}, {"d", "Bakery", "c2"}, {"e", "Starters", "Starters"}};
  for (const Case& c : cases) {
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("category_") + c.id);
    ASSERT_NE(picker, nullptr) << c.id;
    EXPECT_EQ(picker->currentText(), c.shown) << c.id;
    ASSERT_TRUE(waitFor(page, &BulkItemsUpdatePage::saveFinished, [&] { page->saveOne(c.id); }));
    EXPECT_EQ((*Product::get(c.id))["category"], c.saved) << c.id;
  }
}

TEST_F(BulkPage, InEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    BulkItemsUpdatePage* page = open();
    page->setSelected("a", true);
    page->applyTax()->setChecked(true);
    test_support::settle();
    EXPECT_TRUE(test_support::showsText(page, "Bulk update selected items (1)"));
    saveScreenshot(nav.get(), QStringLiteral("bulk_items_update_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
