// The items page as a person meets it: the layout that decides whether it
// lists at once, the chips and the search, dishes only, the chip kept over
// a visit to the editor, the kept list a keystroke does not read again, and
// the page in English and Arabic.

#include <app/catalog_pages/bulk_items_page.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/kitchen_page.h>
#include <app/catalog_pages/menu_scanner_page.h>
#include <app/catalog_pages/product_editor_pages.h>
#include <app/platform/preferences.h>
#include <app/ui/product_cards.h>
#include <app/store/models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/users/account_record.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog_pages::KitchenPage;
using store::Product;
using store::Record;

// Every test starts from the same five products: four dishes and one raw material, spread over two
// categories. Names and barcodes overlap on "123", so one search text tests the name, the barcode,
// the chip and the dishes-only rule together. Actions on the page go through redrawn(), which
// returns only after the page has drawn their result.
class Items : public test_support::CatalogScreenTest {
 protected:
  void SetUp() override {
    CatalogScreenTest::SetUp();
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}}));
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c2"}, {"name", "Bakery"}}));
    dish("a", "Tea 123", "c1", "1");
    dish("b", "Coffee", "c1", "99123");
    dish("c", "Bun 123", "c2", "2");
    dish("d", "Cola", "Drinks", "3");  // a category name, not an id
    // Has the category and the search text that other dishes are found by, so only its kind keeps
    // it off the list.
    ASSERT_TRUE(Product::add(Record{{"id", "r"}, {"name", "Flour 123"}, {"category", "c1"}, {"as", "raw"}}));
  }
  void dish(const char* id, const char* name, const char* category, const char* barcode) {
    ASSERT_TRUE(Product::add(Record{{"id", id},
                                    {"name", name},
                                    {"category", category},
                                    {"barcode", barcode},
                                    {"price", "12.5"},
                                    {"quantity", 3},
                                    {"warningQuantity", 5},
                                    {"as", "dish"}}));
  }
  // Listens before start runs, so a redraw within the action itself is not missed, and answers
  // false if none comes in five seconds. The connection is cut before returning because the lambda
  // refers to a local variable while the page lives on.
  bool redrawn(KitchenPage* page, std::function<void()> start) {
    bool done = false;
    auto c = QObject::connect(page, &KitchenPage::redrawn, page, [&] { done = true; });
    start();
    const bool ok = QTest::qWaitFor([&] { return done; }, 5000);
    QObject::disconnect(c);
    test_support::settle();
    return ok;
  }
  KitchenPage* open(const Record& account = Record{{"id", "u1"}, {"currencySymbol", "SAR "}}) {
    auto* page = new KitchenPage(account);
    EXPECT_TRUE(redrawn(page, [&] { nav->push(page); }));
    // The chips fill separately from the list, and a test that taps one needs both categories
    // there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->chips()->categories().size() == 2; }, 3000));
    return page;
  }
};

TEST_F(Items, ListsDishesAtOnceSortedWithoutALayout) {
  KitchenPage* page = open();
  EXPECT_EQ(page->areaState(), "list");
  // By name this is Bun, Coffee, Cola, Tea.
  EXPECT_EQ(page->shownIds(), (QStringList{"c", "b", "d", "a"})) << "no raw material";
  EXPECT_EQ(page->findChildren<ui::ProductCard*>().size(), 4);
}

TEST_F(Items, SearchesNameOrBarcodeWithinTheChip) {
  KitchenPage* page = open();
  // Cola holds the text "Drinks" as its category and the chip compares ids, so it is not among the
  // dishes of c1.
  ASSERT_TRUE(redrawn(page, [&] { page->chips()->tap(QString("c1")); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"b", "a"})) << "the name as category stays under All";
  const int reads = page->productReads();
  // Tea 123 matches by name and Coffee by the end of its barcode 99123, so a match may lie
  // anywhere in the text. Bun 123 matches as well but belongs to the other chip.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText("123"); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"b", "a"}));
  // Lower case finds "Tea 123", so case does not matter.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText("tea"); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"a"}));
  EXPECT_EQ(page->productReads(), reads) << "a keystroke filters the kept list";
  // No match gives "empty", a state apart from the "hint" shown while the page still waits for a
  // choice.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText("zzz"); }));
  EXPECT_EQ(page->areaState(), "empty");
}

// One row of the layout decision: up to three sources that may name a layout, and in pos2 the
// outcome expected from them.
struct LayoutCase {
  const char* name;
  const char* active;   // null: not set
  const char* account;  // null: not set
  const char* posScreen;
  bool pos2;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LayoutCase.
// Failures then print the case's name instead of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
// Adds the parameter to the Items fixture, so each case runs with the same stored dishes.
class ItemsLayout : public Items, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ItemsLayout, DecidesWhetherTheListWaits) {
  const LayoutCase& c = GetParam();
  if (c.active) platform::Preferences::setString(users::kLayoutActivePref, c.active);
  // The key is built from "u1", which must equal the id in the account record below for the page
  // to find this setting.
  if (c.account) platform::Preferences::setString(users::layoutPrefKey("u1"), c.account);
  Record account{{"id", "u1"}};
  if (c.posScreen) account["posScreen"] = c.posScreen;
  // Opened last, when the preferences and the account record are already in place for the page to
  // decide by.
  KitchenPage* page = open(account);
  EXPECT_EQ(page->isPos2(), c.pos2);
  EXPECT_EQ(page->areaState(), c.pos2 ? "hint" : "list");
}

// An active "pos4" does not settle the matter: the account's preference is asked next, then the
// record's posScreen. An active "pos1" does settle it, so the list shows at once even though both
// other sources say pos2. With nothing set the list shows too.
INSTANTIATE_TEST_SUITE_P(Cases, ItemsLayout,
                         ::testing::Values(LayoutCase{"ActivePos2", "pos2", nullptr, nullptr, true},
                                           LayoutCase{"Pos4FallsToTheAccount", "pos4", "pos2", nullptr, true},
                                           LayoutCase{"Pos4ThenPosScreen", "pos4", nullptr, "pos2", true},
                                           LayoutCase{"Pos1IgnoresTheAccount", "pos1", "pos2", "pos2", false},
                                           LayoutCase{"NoneAtAll", nullptr, nullptr, nullptr, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Items, Pos2WaitsForAChipOrANonBlankSearch) {
  platform::Preferences::setString(users::kLayoutActivePref, "pos2");
  KitchenPage* page = open();
  EXPECT_EQ(page->areaState(), "hint");
  EXPECT_EQ(page->productReads(), 0) << "no products are read";
  // Blanks cause a redraw but do not count as a search.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText("   "); }));
  EXPECT_EQ(page->areaState(), "hint");
  // Matches Coffee and Cola without regard to case, although no chip has been chosen.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText("co"); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"b", "d"})) << "matching dishes of every category";
  // Clearing the text brings the hint back, so a search lifts the wait only while it stands.
  ASSERT_TRUE(redrawn(page, [&] { page->searchField()->setText(""); }));
  EXPECT_EQ(page->areaState(), "hint");
  // No value stands for the All chip. Tapping it is a choice, unlike the state at opening, where
  // no chip has been tapped and the page waits.
  ASSERT_TRUE(redrawn(page, [&] { page->chips()->tap(std::nullopt); }));
  EXPECT_EQ(page->shownIds().size(), 4) << "All lists every dish";
}

TEST_F(Items, TheChipStaysChosenAfterTheEditorAndNewProductsShow) {
  KitchenPage* page = open();
  ASSERT_TRUE(redrawn(page, [&] { page->chips()->tap(QString("c2")); }));
  // Calls the tile's handler directly, without a mouse event.
  page->findChild<ui::ProductCard*>("tile_c")->data().onTap();
  test_support::settle();
  ASSERT_NE(nav->top(), page) << "the editor is on show";
  // Stored while the editor covers the list, so it can appear only if coming back reads the
  // products again.
  dish("e", "Bagel", "c2", "5");
  ASSERT_TRUE(redrawn(page, [&] { nav->pop(); }));
  EXPECT_EQ(page->chips()->selected(), QString("c2"));
  // Bagel sorts before Bun, and the dishes of c1 stay hidden.
  EXPECT_EQ(page->shownIds(), (QStringList{"e", "c"}));
}

TEST_F(Items, AnUpdateInTheEditorShowsUnderTheChipStillChosen) {
  KitchenPage* page = open();
  ASSERT_TRUE(redrawn(page, [&] { page->chips()->tap(QString("c2")); }));
  page->findChild<ui::ProductCard*>("tile_c")->data().onTap();
  // There is no settling before this line: the tap has already pushed the editor when it returns.
  auto* editor = qobject_cast<catalog_pages::EditKitchenDish*>(nav->top());
  ASSERT_NE(editor, nullptr);
  // The name is typed only once the dish is loaded, so that the edit is made on top of the stored
  // values.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loaded().has_value(); }, 5000));
  editor->nameField()->setText("Bun 456");
  // One wait covers the save, the closing of the editor and the redraw of the list beneath it.
  ASSERT_TRUE(redrawn(page, [&] { editor->save(); }));
  EXPECT_EQ(nav->top(), page) << "the editor closed after the update";
  EXPECT_EQ(page->chips()->selected(), QString("c2"));
  // Bun is the only dish in c2, so the new name must stand alone, with no tile left under the old
  // one.
  EXPECT_EQ(page->shownNames(), (QStringList{"Bun 456"}));
}

TEST_F(Items, TheBarOpensTheBulkUpdateTheMenuScannerAndTheSpreadsheetScreen) {
  KitchenPage* page = open();
  page->findChild<QToolButton*>("bulkUpdate")->click();
  test_support::settle();
  EXPECT_NE(qobject_cast<catalog_pages::BulkItemsUpdatePage*>(nav->top()), nullptr);
  // Waiting for the redraw after each pop makes sure the items page is back before its next button
  // is pressed.
  ASSERT_TRUE(redrawn(page, [&] { nav->pop(); }));
  page->findChild<QToolButton*>("menuScanner")->click();
  test_support::settle();
  EXPECT_NE(qobject_cast<catalog_pages::BulkMenuScannerPage*>(nav->top()), nullptr);
  ASSERT_TRUE(redrawn(page, [&] { nav->pop(); }));
  page->findChild<QToolButton*>("importExport")->click();
  test_support::settle();
  EXPECT_EQ(nav->top()->objectName(), "CombinedCategoryItemImportExportPage")
      << "the spreadsheet screen by its route";
  ASSERT_TRUE(redrawn(page, [&] { nav->pop(); }));
}

TEST_F(Items, InEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    KitchenPage* page = open();
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(page->title()->shownText(), code == std::string("en") ? "Items" : "الأطباق");
    saveScreenshot(nav.get(), QStringLiteral("items_page_%1").arg(code));
    // The page is removed at the end of the round, and the next language builds a new one.
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
