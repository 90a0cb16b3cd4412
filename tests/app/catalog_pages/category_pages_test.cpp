// The product categories' screens as a person meets them: the sorted tiles,
// the empty list, the forms' saves and refusals, the deletion, and how they
// look in English and Arabic.

#include <app/catalog_pages/category_pages.h>
#include <app/i18n/app_locale.h>
#include <app/ui/product_cards.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog_pages::AddProductCategoryPage;
using catalog_pages::EditProductCategoryPage;
using catalog_pages::ProductCategoriesPage;
using store::Record;

// The helpers fill the store, push a page on the navigator and wait until it has read its data, so
// a test body starts from a settled screen. An action whose result arrives by signal is handed to
// waitFor rather than called before it, so that a signal sent during the call is still caught.
class CategoryPages : public test_support::CatalogScreenTest {
 protected:
  // Returns the page once loaded has been seen and the event loop has settled. The checks are
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value, so after a
  // failed wait the caller still gets the page.
  ProductCategoriesPage* openList() {
    auto* page = new ProductCategoriesPage;
    nav->push(page);
    EXPECT_TRUE(waitFor(page, &ProductCategoriesPage::loaded));
    test_support::settle();
    return page;
  }
  // Waits for loadFinished, which comes for an unknown id as well, so this also opens the form of
  // a missing category.
  EditProductCategoryPage* openEdit(const QString& id) {
    auto* page = new EditProductCategoryPage(id);
    nav->push(page);
    EXPECT_TRUE(waitFor(page, &EditProductCategoryPage::loadFinished));
    test_support::settle();
    return page;
  }
  // An ASSERT here leaves only this helper: the test goes on, already marked as failed.
  void addCategory(const char* id, const char* name) {
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", id}, {"image", nullptr}, {"name", name}}));
  }
};

TEST_F(CategoryPages, TheListShowsTilesSortedByNameAndReloadsAfterAForm) {
  // Stored order would begin with snacks and id order with Drinks, so Bakery in first place can
  // only come from sorting by name.
  addCategory("b", "snacks");
  addCategory("a", "Drinks");
  addCategory("c", "Bakery");
  ProductCategoriesPage* page = openList();
  EXPECT_EQ(page->shownNames(), (QStringList{"Bakery", "Drinks", "snacks"}));
  EXPECT_EQ(page->findChildren<ui::ProductCategoryCard*>().size(), 3);
  page->openAddCategory();
  test_support::settle();
  // The cast gives null when another page is on top, and the assertion then stops the test before
  // the form is used.
  auto* form = qobject_cast<AddProductCategoryPage*>(nav->top());
  ASSERT_NE(form, nullptr);
  form->nameField()->setText("Ice Cream");
  // The wait is for the list's own loaded signal, not the form's, which shows that the list read
  // its data again after the save.
  ASSERT_TRUE(waitFor(page, &ProductCategoriesPage::loaded, [&] { form->save(); }));
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(toast(), "Successfully created");
  EXPECT_EQ(page->shownNames(), (QStringList{"Bakery", "Drinks", "Ice Cream", "snacks"}));
}

TEST_F(CategoryPages, AnEmptyListShowsTheIllustration) {
  ProductCategoriesPage* page = openList();
  EXPECT_TRUE(page->shownNames().isEmpty());
  EXPECT_NE(page->findChild<QLabel*>("emptyList"), nullptr);
}

TEST_F(CategoryPages, TheCreationFormRefusesATakenNameAndIgnoresASecondPress) {
  addCategory("a", "Drinks");
  auto* form = new AddProductCategoryPage;
  nav->push(form);
  test_support::settle();
  // This equals the stored "Drinks" only once the outer spaces and the case are disregarded, so
  // the refusal covers both.
  form->nameField()->setText(" drinks ");
  ASSERT_TRUE(waitFor(form, &AddProductCategoryPage::attemptFinished, [&] { form->save(); }));
  EXPECT_EQ(toast(), "* Category name already exists!");
  EXPECT_EQ(nav->top(), form) << "the form stays with its input";
  form->nameField()->setText("Tea");
  int finished = 0;
  QObject::connect(form, &AddProductCategoryPage::attemptFinished, [&] { ++finished; });
  form->save();
  // The attempt is still running when save() returns, and that is the gap the second call falls
  // into.
  EXPECT_TRUE(form->saving());
  form->save();  // ignored while the first runs
  // The wait ends at the first finished attempt. Settling afterwards gives a wrongly started
  // second one time to report, so that the count of 1 means something.
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
  test_support::settle();
  EXPECT_EQ(finished, 1);
  // Drinks and one Tea; a second Tea would make it 3.
  EXPECT_EQ(store::ProductCategory::count(), 2);
}

TEST_F(CategoryPages, TheEditingFormLoadsRenamesAndRefusesADeleteInUse) {
  addCategory("a", "Drinks");
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", "a"}}));
  // The cart line holds the category's name, not its id, and in lower case, so the rename must
  // find it without regard to case. The cart is reached through a static call rather than the
  // fixture, hence the reset at the end.
  store::Cart::cart() = Record{{"x", {{"categoryName", "drinks"}}}};
  EditProductCategoryPage* form = openEdit("a");
  EXPECT_EQ(form->nameField()->text(), "Drinks");
  // Goes straight to the deletion without the question. The product stored above refers to
  // category "a" by id, and that blocks it.
  ASSERT_TRUE(waitFor(form, &EditProductCategoryPage::attemptFinished, [&] { form->deleteConfirmed(); }));
  EXPECT_EQ(toast(), "Can't delete! Category is in use in Inventory items.");
  EXPECT_TRUE(store::ProductCategory::get("a"));
  form->nameField()->setText("Beverages");
  ASSERT_TRUE(waitFor(form, &EditProductCategoryPage::attemptFinished, [&] { form->save(); }));
  EXPECT_EQ(toast(), "Successfully updated");
  EXPECT_EQ(store::text(store::Cart::cart()["x"], "categoryName"), "Beverages") << "the open cart follows";
  store::Cart::cart() = Record::object();
}

TEST_F(CategoryPages, TheDeleteAsksAndThenDeletes) {
  addCategory("a", "Drinks");
  EditProductCategoryPage* form = openEdit("a");
  // The call returns while the question is still open, so the dialog has to be looked up before it
  // can be answered.
  form->askDelete();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->text(), "Delete");
  ASSERT_TRUE(waitFor(form, &EditProductCategoryPage::attemptFinished,
                      [&] { dialog->findChild<QPushButton*>("ok")->click(); }));
  EXPECT_EQ(toast(), "Deleted successfully");
  EXPECT_FALSE(store::ProductCategory::get("a"));
}

TEST_F(CategoryPages, AFormForAMissingIdIsEmptyAndCannotUpdate) {
  // No category is stored, so the later save has no record to change and must fail rather than
  // create one.
  EditProductCategoryPage* form = openEdit("gone");
  EXPECT_TRUE(form->nameField()->text().isEmpty());
  form->nameField()->setText("Tea");
  ASSERT_TRUE(waitFor(form, &EditProductCategoryPage::attemptFinished, [&] { form->save(); }));
  EXPECT_EQ(toast(), "Failed to update");
}

TEST_F(CategoryPages, APictureSearchWithoutANameAsksForOne) {
  auto* form = new AddProductCategoryPage;
  nav->push(form);
  // The name field is left empty. The refusal too ends in attemptFinished, so the wait works
  // although the attempt goes no further than the message.
  ASSERT_TRUE(
      waitFor(form, &AddProductCategoryPage::attemptFinished, [&] { form->fetchImageInBackground(); }));
  EXPECT_EQ(toast(), "Please enter image name");
}

TEST_F(CategoryPages, TheScreensInEnglishAndArabic) {
  addCategory("a", "Drinks");
  addCategory("b", "Snacks and Sweets from the Bakery Counter");
  addCategory("c", "مشروبات");
  for (const char* code : {"en", "ar"}) {
    // Set before any page is built and kept until the last one is popped, so each round's screens
    // are made in one language.
    test_support::InLanguage language(code);
    ProductCategoriesPage* list = openList();
    EXPECT_EQ(list->shownNames().size(), 3);
    takeScreenshot(nav.get(), QStringLiteral("product_categories_%1").arg(code));
    EditProductCategoryPage* form = openEdit("a");
    EXPECT_TRUE(test_support::showsText(form, "Drinks"));
    takeScreenshot(nav.get(), QStringLiteral("edit_product_category_%1").arg(code));
    nav->pop();
    auto* add = new AddProductCategoryPage;
    nav->push(add);
    test_support::settle();
    takeScreenshot(nav.get(), QStringLiteral("add_product_category_%1").arg(code));
    nav->pop();
    // The second pop removes the list itself, so the next language starts without this round's
    // pages.
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
