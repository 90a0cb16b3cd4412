// The product editors as a person meets them: the add screen's starting
// values from the company profile, the purchase unit that decides the units
// field and box selling, a create that readies the form for the next
// product, a second Save press, the picture search without a name, the
// quick-add right of the category button; the edit screen's loading, its
// tax type, its barcode search, its update and its delete; both screens in
// English and Arabic, wide and compact.

#include <app/catalog/image_fetcher.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/category_pages.h>
#include <app/catalog_pages/product_editor_pages.h>
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/text.h>
#include <app/users/user_rights.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog_pages::AddKitchenDish;
using catalog_pages::EditKitchenDish;
using catalog_pages::ProductEditorPage;
using store::Product;
using store::Record;

// ------------------------------------------------------------ company fields

struct CompanyCase {
  const char* name;
  // No value stands for a till without any company profile, an empty object for a profile that
  // lacks the keys. Both must lead to the same defaults.
  std::optional<Record> profile;
  const char *rate, *taxName, *currency;
};
// GoogleTest finds this by its name and signature and uses it to show the case's name in its
// output instead of a dump of the struct's bytes.
void PrintTo(const CompanyCase& c, std::ostream* os) { *os << c.name; }
class CompanyFields : public ::testing::TestWithParam<CompanyCase> {};

TEST_P(CompanyFields, FallBackToTheEditorsOwnDefaults) {
  const CompanyCase& c = GetParam();
  // The function is called directly with the profile, so these cases need neither a store nor a
  // screen.
  const catalog_pages::EditorCompany got = catalog_pages::editorCompany(c.profile);
  EXPECT_EQ(got.defaultTaxRate, c.rate);
  EXPECT_EQ(got.taxName, c.taxName);
  EXPECT_EQ(got.currencySymbol, c.currency);
}

// Missing keys, null values and the text "null" as a rate all fall back. A stored number is shown
// as it is, so 15 gives "15" and not "15.0", while the fallback is the text "18.0". The case names
// become test names and must be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyFields,
    ::testing::Values(
        CompanyCase{"NoProfile", std::nullopt, "18.0", "GST", "Rs. "},
        CompanyCase{"NoKeys", Record::object(), "18.0", "GST", "Rs. "},
        CompanyCase{"Nulls",
                    Record{{"defaultTaxRate", nullptr}, {"taxName", nullptr}, {"currencySymbol", nullptr}},
                    "18.0", "GST", "Rs. "},
        CompanyCase{"TheWordNull", Record{{"defaultTaxRate", "null"}}, "18.0", "GST", "Rs. "},
        CompanyCase{"Set", Record{{"defaultTaxRate", 15}, {"taxName", "VAT"}, {"currencySymbol", "SAR "}},
                    "15", "VAT", "SAR "}),
    [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ the screens

class Editor : public test_support::CatalogScreenTest {
 protected:
  // Puts two categories in the store for every test of this fixture and of those derived from it.
  // The second has no name, so the chips have to cope with that, and tests that count categories
  // start from these two.
  void SetUp() override {
    CatalogScreenTest::SetUp();
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}, {"image", nullptr}}));
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c2"}, {"image", nullptr}}));  // no name
  }
  static Record owner() { return Record{{"id", "u1"}, {"name", "Owner"}}; }
  template <class Page>
  Page* open(Page* page) {
    // The push is the action being waited on: the page reports ready once it has loaded. The
    // settling afterwards lets pending layout and events finish before fields and visibility are
    // checked.
    EXPECT_TRUE(waitFor(page, &ProductEditorPage::ready, [&] { nav->push(page); }));
    test_support::settle();
    return page;
  }
  AddKitchenDish* openAdd(const Record& account = owner()) { return open(new AddKitchenDish(account)); }
  EditKitchenDish* openEdit(const QString& id) { return open(new EditKitchenDish(id, owner())); }
  // Runs an action and waits until the page reports that the attempt has ended, whether it
  // succeeded or was refused. The result says that it ended, not how, so tests go on to check the
  // toast and the store.
  bool attempt(ProductEditorPage* page, std::function<void()> start) {
    const bool ok = waitFor(page, &ProductEditorPage::attemptFinished, std::move(start));
    test_support::settle();
    return ok;
  }
  static void chooseUnit(ProductEditorPage* page, const QString& unit) {
    QComboBox* box = page->purchaseUnitBox();
    // findData() gives -1 for a unit the list does not offer. The assertion catches that before
    // the box is set, though it ends this helper and not the test that called it.
    const int i = box->findData(unit);
    ASSERT_GE(i, 0) << unit.toStdString();
    box->setCurrentIndex(i);
    // Setting the index from code does not make Qt emit activated(), which is meant for a choice
    // by the user. It is emitted by hand so the page reacts as it would to a real choice.
    Q_EMIT box->activated(i);
  }
  static void product(const char* id, const char* name, const Record& more = Record::object()) {
    Record r{{"id", id}, {"name", name}, {"category", "c1"}, {"as", "dish"}};
    // The extra keys are applied after the defaults and win over them, so a test can for instance
    // replace category "c1" by passing its own.
    r.update(more);
    ASSERT_TRUE(Product::add(r));
  }
};

TEST_F(Editor, TheAddScreenStartsFromTheProfileWithTheEditorsDefaults) {
  // The profile has a currency but neither a tax rate nor a tax name, so "18.0" and "GST" below
  // come from the defaults and not from the store.
  ASSERT_TRUE(store::Account::add(Record{{"name", "Shop"}, {"currencySymbol", "SAR "}}));
  AddKitchenDish* page = openAdd();
  EXPECT_EQ(page->taxRateField()->text(), "18.0") << "no defaultTaxRate";
  EXPECT_EQ(page->taxNameLabel()->shownText(), "GST");
  EXPECT_EQ(page->taxRateGroup()->label()->shownText(), "GST (%)");
  EXPECT_TRUE(page->taxTypeSwitch()->inclusiveShown());
  EXPECT_EQ(page->barcodeField()->text(), "101") << "the first free unit barcode";
  EXPECT_EQ(page->retailDiscountField()->text(), "0");
  EXPECT_EQ(page->unitsField()->text(), "1");
  // The uncategorized chip comes first, then the stored categories. The category saved without a
  // name appears as "Unnamed" instead of being left out.
  EXPECT_EQ(page->chips()->names(), (QStringList{"Uncategorized", "Drinks", "Unnamed"}));
  EXPECT_FALSE(page->chips()->selected());
}

struct UnitCase {
  const char* unit;
  const char* units;
  bool enabled;
  const char* unitsLabel;
  bool piecesShown;
};
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.unit; }
class PurchaseUnit : public Editor, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(PurchaseUnit, SetsTheUnitsFieldAndWhereTheBoxSizeIsTyped) {
  const UnitCase& c = GetParam();
  AddKitchenDish* page = openAdd();
  // Another unit and a 7 are put in first, so an expected "1" proves that the choice reset the
  // field. On a fresh form it would hold "1" anyway.
  chooseUnit(page, "Carton");
  page->unitsField()->setText("7");
  chooseUnit(page, c.unit);
  EXPECT_EQ(page->unitsField()->text(), c.units);
  EXPECT_EQ(page->unitsField()->isEnabled(), c.enabled);
  EXPECT_EQ(page->unitsGroup()->label()->shownText(), c.unitsLabel);
  EXPECT_EQ(page->piecesPerBoxGroup()->isVisibleTo(page), c.piecesShown);
}

// Dozen turns the 7 into 12 and locks the field, while Unit and Piece lock it at 1. Box and KG
// also start again at 1 but leave it open for typing. With Box the field itself becomes the pieces
// per box, so the separate group for that is hidden.
INSTANTIATE_TEST_SUITE_P(Units, PurchaseUnit,
                         ::testing::Values(UnitCase{"Unit", "1", false, "Stock units per pack", true},
                                           UnitCase{"Piece", "1", false, "Stock units per pack", true},
                                           UnitCase{"Dozen", "12", false, "Stock units per pack", true},
                                           UnitCase{"Box", "1", true, "Pieces per box", false},
                                           UnitCase{"KG", "1", true, "Stock units per pack", true}),
                         [](const auto& p) { return std::string(p.param.unit); });

TEST_F(Editor, ACreateReadiesTheFormForTheNextProduct) {
  AddKitchenDish* page = openAdd();
  page->chips()->tap(QString("c1"));
  page->nameField()->setText("  Mint Tea ");
  page->retailPriceField()->setText("12.5");
  page->wholesalePriceField()->setText("10");
  page->purchasePriceField()->setText("8");
  page->retailDiscountField()->setText("5");
  page->wholesaleDiscountField()->setText("2");
  page->taxRateField()->setText("15");
  page->taxTypeSwitch()->tap(false);
  page->descriptionField()->setText("Fresh\nhot");
  page->hsnField()->setText("0902");
  page->boxBarcodeField()->setText("BOX-1");
  page->boxPriceField()->setText("60");
  page->piecesPerBoxField()->setText("6");
  // Chosen after the fields are filled, so that the locked 12 reaches the record. The box size of
  // 6 typed above is a separate value and has to survive this choice.
  chooseUnit(page, "Dozen");
  ASSERT_TRUE(attempt(page, [&] { page->save(); }));
  EXPECT_EQ(toast(), "Successfully created");

  const store::RecordList stored = Product::getAll();
  ASSERT_EQ(stored.size(), 1u);
  const Record& p = stored.front();
  EXPECT_EQ(store::text(p, "name"), "Mint Tea");
  EXPECT_EQ(store::text(p, "barcode"), "101");
  EXPECT_EQ(store::text(p, "category"), "c1");
  EXPECT_EQ(store::text(p, "taxType"), "exclusive");
  // The two pack sizes are stored apart: 12 comes from the Dozen choice, 6 from the pieces per box
  // field.
  EXPECT_EQ(p["unitsPerPurchaseUnit"], 12);
  EXPECT_EQ(p["boxUnits"], 6);
  EXPECT_EQ(p["foodType"], "veg");

  // Emptied for the next product, with the next free barcode.
  for (ui::CustomTextFromField* f :
       {page->nameField(), page->retailPriceField(), page->wholesalePriceField(), page->purchasePriceField(),
        page->hsnField(), page->boxBarcodeField(), page->boxPriceField()})
    EXPECT_EQ(f->text(), "") << f->objectName().toStdString();
  // The create has just used 101, so the next suggestion is 102. If the form were emptied before
  // the new product counted as stored, 101 would be offered a second time.
  EXPECT_EQ(page->barcodeField()->text(), "102");
  EXPECT_EQ(page->purchaseUnit(), "Unit");
  EXPECT_EQ(page->unitsField()->text(), "1");
  EXPECT_EQ(page->piecesPerBoxField()->text(), "1");
  EXPECT_FALSE(page->picture());
  // Kept.
  EXPECT_EQ(page->chips()->selected(), QString("c1"));
  // Category, discounts, tax settings and description carry over, as they often suit the next
  // product too. The purchase discount was not touched, so it still shows its starting "0".
  EXPECT_EQ(page->retailDiscountField()->text(), "5");
  EXPECT_EQ(page->wholesaleDiscountField()->text(), "2");
  EXPECT_EQ(page->purchaseDiscountField()->text(), "0");
  EXPECT_EQ(page->taxRateField()->text(), "15");
  EXPECT_FALSE(page->taxTypeSwitch()->inclusiveShown());
  EXPECT_EQ(page->descriptionField()->text(), "Fresh\nhot");
}

TEST_F(Editor, ASecondSavePressWhileTheFirstRunsStoresOneProduct) {
  AddKitchenDish* page = openAdd();
  page->chips()->tap(QString("c1"));
  page->nameField()->setText("Cola");
  page->retailPriceField()->setText("3");
  // All three presses happen within one start action, two by call and one through the button, so
  // the later ones arrive while the first save is still under way.
  ASSERT_TRUE(attempt(page, [&] {
    page->save();
    page->save();
    page->bottomButton()->click();
  }));
  // A second write would finish after the first attempt has been reported. This pause gives it
  // time to reach the store before the products are counted.
  QTest::qWait(200);
  EXPECT_EQ(Product::getAll().size(), 1u);
  EXPECT_FALSE(page->saving());
}

TEST_F(Editor, TheUncategorizedChipStopsACreate) {
  AddKitchenDish* page = openAdd();
  page->chips()->tap(QString("c1"));
  // Passing no value taps the uncategorized chip. A real category is chosen first, so the refusal
  // shows that this tap takes the earlier choice away.
  page->chips()->tap(std::nullopt);
  page->nameField()->setText("Cola");
  page->retailPriceField()->setText("3");
  ASSERT_TRUE(attempt(page, [&] { page->save(); }));
  EXPECT_EQ(toast(), "* Select category");
  EXPECT_TRUE(Product::getAll().empty());
}

TEST_F(Editor, TheAddScreensGenerateButtonReplacesATypedBarcode) {
  // 101 is taken, so the form opens with 102. The typed code is not stored anywhere, so generating
  // again finds 102 still free and puts it back.
  product("a", "A", {{"barcode", "101"}});
  AddKitchenDish* page = openAdd();
  EXPECT_EQ(page->barcodeField()->text(), "102");
  page->barcodeField()->setText("MY-CODE");
  ASSERT_TRUE(attempt(page, [&] { page->generateButton()->click(); }));
  EXPECT_EQ(page->barcodeField()->text(), "102");
}

TEST_F(Editor, APictureSearchWithoutANameAsksForOneAndSendsNothing) {
  test_support::FakeGateway gateway;
  // Points the picture search at the local fake gateway, so that no request leaves the machine and
  // each one can be counted.
  platform::Preferences::setString(catalog::kImageSearchHostPref,
                                   QStringLiteral("127.0.0.1:%1").arg(gateway.port()));
  AddKitchenDish* page = openAdd();
  page->nameField()->setText("   ");
  ASSERT_TRUE(attempt(page, [&] { page->pictureSearchButton()->click(); }));
  EXPECT_EQ(toast(), "Please enter image name");
  EXPECT_FALSE(page->fetching());
  EXPECT_TRUE(page->pictureSearchButton()->isVisible());
  // Waits a moment before counting, because a request sent by mistake would reach the gateway some
  // time after the toast.
  QTest::qWait(100);
  EXPECT_TRUE(gateway.requests().empty());

  // The reply is valid HTML without any picture in it, so the search itself succeeds and finds
  // nothing. This leads to the "no matching image" message, not to a connection failure.
  gateway.on("GET", "/images/search",
             test_support::GatewayReply::raw("<html><body></body></html>", 200, "text/html"));
  page->nameField()->setText("Mint Tea");
  ASSERT_TRUE(attempt(page, [&] { page->pictureSearchButton()->click(); }));
  EXPECT_EQ(toast(), "No matching image found. Try a different name.");
  EXPECT_EQ(gateway.requestsTo("/images/search").size(), 1u);
  EXPECT_FALSE(page->fetching());
  EXPECT_TRUE(page->pictureSearchButton()->isVisible()) << "the spinner gives its place back";
}

TEST_F(Editor, TheCategoryButtonAsksForTheCategoriesRight) {
  const Record staff{{"id", "w1"}, {"name", "Sam"}, {"role", users::kStaffMarker}};
  ASSERT_TRUE(store::Waiter::add(Record{{"id", "w1"}, {"name", "Sam"}, {"pin", "p"}}));
  // The staff member holds a right, but not the one this button asks for: master_4 is refused,
  // while master_2 below opens the form.
  ASSERT_TRUE(users::RetailUserRights::saveStaff("w1", Record{{"master_4", true}}));
  AddKitchenDish* page = openAdd(staff);
  ASSERT_TRUE(attempt(page, [&] { page->addCategoryButton()->click(); }));
  EXPECT_EQ(toast(), "Access denied");
  EXPECT_EQ(nav->top(), page);

  // The rights change while the page stays open and the next press already follows them. The right
  // must therefore be looked up at each press, not remembered from when the page was opened.
  ASSERT_TRUE(users::RetailUserRights::saveStaff("w1", Record{{"master_2", true}}));
  page->addCategoryButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 5000));
  auto* form = qobject_cast<catalog_pages::AddProductCategoryPage*>(nav->top());
  ASSERT_NE(form, nullptr);
  form->nameField()->setText("Bakery");
  // Saving in the pushed form closes it and makes the editor underneath load its categories again.
  // The wait is therefore on the editor's signal and not on the form's.
  ASSERT_TRUE(waitFor(page, &ProductEditorPage::categoriesLoaded, [&] { form->save(); }));
  EXPECT_EQ(nav->top(), page);
  // The uncategorized chip, the two categories from the set-up and the new Bakery make four.
  EXPECT_EQ(page->chips()->names().size(), 4) << "read again";
  EXPECT_FALSE(page->chips()->selected()) << "a new category is not chosen by itself";
}

struct TaxTypeCase {
  const char* name;
  Record stored;  // the product's taxType, none when null
  bool inclusive;
};
void PrintTo(const TaxTypeCase& c, std::ostream* os) { *os << c.name; }
class EditTaxType : public Editor, public ::testing::WithParamInterface<TaxTypeCase> {};

TEST_P(EditTaxType, ShowsInclusiveOnlyForExactlyInclusive) {
  const TaxTypeCase& c = GetParam();
  Record more{{"retailPrice", 5}, {"wholesalePrice", 4}, {"purchasePrice", 3}};
  // A null in the case means the product is stored without the key at all, which is how the
  // Missing case differs from one with an unknown value.
  if (!c.stored.is_null()) more["taxType"] = c.stored;
  product("p", "Tea", more);
  EditKitchenDish* page = openEdit("p");
  EXPECT_EQ(page->taxTypeSwitch()->inclusiveShown(), c.inclusive);
  ASSERT_TRUE(attempt(page, [&] { page->save(); }));
  // A missing key is read as null here, which equals the Missing case's value. That case would
  // fail if the update wrote a tax type just because the switch showed one.
  EXPECT_EQ(Product::get("p")->value("taxType", Record()), c.stored) << "kept when no side was tapped";
}

// The comparison is exact: "Inclusive" with a capital shows as exclusive, and so does a product
// without a tax type. Yet saving must leave the stored text alone until a side is tapped.
INSTANTIATE_TEST_SUITE_P(Cases, EditTaxType,
                         ::testing::Values(TaxTypeCase{"Missing", Record(), false},
                                           TaxTypeCase{"Inclusive", "inclusive", true},
                                           TaxTypeCase{"OtherCase", "Inclusive", false},
                                           TaxTypeCase{"Exclusive", "exclusive", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Editor, TheEditScreenLoadsTheStoredRecordAndUpdatesIt) {
  // The product has the three sales prices but no retailPrice, so the retail field has to take its
  // 10 from dineInPrice. "Sack" is a unit the list does not have.
  product("p", "Tea",
          {{"dineInPrice", 10},
           {"deliveryPrice", 9},
           {"takeawayPrice", 7},
           {"purchaseUnit", "Sack"},
           {"unitsPerPurchaseUnit", 25},
           {"quantity", 40},
           {"secondName", "شاي"},
           {"category", "c2"}});
  ASSERT_TRUE(store::Account::add(Record{{"name", "Shop"}, {"currencySymbol", "SAR "}, {"taxName", "VAT"}}));
  EditKitchenDish* page = openEdit("p");
  EXPECT_EQ(page->title()->shownText(), "Edit Product");
  EXPECT_EQ(page->nameField()->text(), "Tea");
  EXPECT_EQ(page->retailPriceField()->text(), "10") << "retail from dineInPrice";
  EXPECT_EQ(page->purchaseUnit(), "Sack") << "a unit outside the list is offered too";
  // Ten units are offered as standard and the product's own "Sack" makes eleven. Without the added
  // entry the box could not show the stored unit, and a save could replace it.
  EXPECT_EQ(page->purchaseUnitBox()->count(), 11);
  EXPECT_EQ(page->unitsField()->text(), "25");
  EXPECT_EQ(page->chips()->selected(), QString("c2"));
  EXPECT_EQ(page->taxNameLabel()->shownText(), "VAT");
  EXPECT_EQ(page->taxRateGroup()->label()->shownText(), "VAT %");
  EXPECT_EQ(page->bottomButton()->label(), "Update");

  page->nameField()->setText("Green Tea");
  ASSERT_TRUE(attempt(page, [&] { page->save(); }));
  EXPECT_EQ(toast(), "Successfully updated");
  EXPECT_NE(nav->top(), page) << "closed after the update";
  const Record stored = *Product::get("p");
  EXPECT_EQ(store::text(stored, "name"), "Green Tea");
  // The record had no retailPrice before. The update writes the value the form showed, so from now
  // on the product has a retail price of its own.
  EXPECT_EQ(stored["retailPrice"], 10);
  // Neither the quantity nor the second name was changed in this test, and both must still be
  // there. An update that built the record from the changed fields alone would lose them.
  EXPECT_EQ(stored["quantity"], 40);
  EXPECT_EQ(store::text(stored, "secondName"), "شاي");
}

TEST_F(Editor, TheEditScreenRefusesWhatTheRulesRefuseAndStaysOpen) {
  product("p", "Tea", {{"retailPrice", 5}, {"wholesalePrice", 4}, {"purchasePrice", 3}});
  product("q", "Coffee");
  EditKitchenDish* page = openEdit("p");
  // Names are compared trimmed and without regard to case, so " coffee " collides with the stored
  // "Coffee".
  page->nameField()->setText(" coffee ");
  ASSERT_TRUE(attempt(page, [&] { page->save(); }));
  EXPECT_EQ(toast(), "* Dish name already exists!");
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(store::text(*Product::get("p"), "name"), "Tea");
}

TEST_F(Editor, TheEditScreensGenerateButtonSkipsEveryUsedBarcodeItsOwnIncluded) {
  product("p", "Tea", {{"barcode", "101"}});
  product("q", "Coffee", {{"barcode", "102"}, {"boxBarcode", "104"}});
  product("r", "Cola", {{"barcode", "0103"}});
  EditKitchenDish* page = openEdit("p");
  // 101 belongs to the product being edited and still counts as used, and 102 belongs to Coffee.
  // Cola's "0103" is compared as text and not as a number, which leaves 103 free.
  ASSERT_TRUE(attempt(page, [&] { page->generateButton()->click(); }));
  EXPECT_EQ(page->barcodeField()->text(), "103") << "0103 is not 103; box barcodes are not counted";
}

TEST_F(Editor, TheDeleteAsksAndThenRemovesOrRefuses) {
  product("p", "Tea");
  product("q", "Coffee");
  Record order = test_support::orderRecord({.id = "o1"});
  // The cart is keyed by product id, so this order ties product "q" to a past sale while "p" stays
  // free to be deleted.
  order["cart"] = Record{{"q", {{"name", "Coffee"}}}};
  ASSERT_TRUE(store::Order::add(order));

  EditKitchenDish* page = openEdit("p");
  auto asking = page->askDelete();
  // A guarded pointer, because the dialog may be deleted once it is closed; a plain pointer would
  // be left dangling.
  QPointer<ui::DialogBox> box = test_support::waitForDialog();
  ASSERT_TRUE(box);
  box->reject();
  test_support::settle();
  EXPECT_TRUE(Product::get("p")) << "Cancel changes nothing";
  EXPECT_EQ(nav->top(), page);

  // Skips the question and runs what follows a yes. The dialog was covered above, so the deletion
  // can be tested without clicking through it again.
  ASSERT_TRUE(attempt(page, [&] { page->deleteConfirmed(); }));
  EXPECT_EQ(toast(), "Deleted successfully");
  EXPECT_FALSE(Product::get("p"));
  EXPECT_NE(nav->top(), page);

  EditKitchenDish* linked = openEdit("q");
  // Product "q" is in the stored order, so the delete is refused, the record stays and so does the
  // page. Removing it would leave a past order pointing at a product that no longer exists.
  ASSERT_TRUE(attempt(linked, [&] { linked->deleteConfirmed(); }));
  EXPECT_EQ(toast(), "Can't delete! This item is found in past order records.");
  EXPECT_TRUE(Product::get("q"));
  EXPECT_EQ(nav->top(), linked);
}

TEST_F(Editor, BelowSixHundredPixelsTheFormTurnsCompact) {
  ASSERT_TRUE(store::Account::add(Record{{"name", "Shop"}, {"taxName", "VAT"}}));
  AddKitchenDish* page = openAdd();
  EXPECT_FALSE(page->compact());
  EXPECT_TRUE(page->findChild<QWidget*>("pictureRow")->isVisible());
  EXPECT_FALSE(page->findChild<QWidget*>("pictureBox")->isVisible());
  // The navigator is resized, not the page, so the page gets its new width the way it would in a
  // real window. 420 lies below the 600 pixel limit. Both picture layouts exist the whole time and
  // trade visibility.
  nav->resize(420, 800);
  test_support::settle();
  EXPECT_TRUE(page->compact());
  EXPECT_FALSE(page->findChild<QWidget*>("pictureRow")->isVisible());
  EXPECT_TRUE(page->findChild<QWidget*>("pictureBox")->isVisible());
  EXPECT_FALSE(page->taxRateGroup()->label()->isVisible()) << "the tax rate goes unlabelled";
}

TEST_F(Editor, BothScreensInEnglishAndArabic) {
  ASSERT_TRUE(store::Account::add(Record{{"name", "Shop"}, {"currencySymbol", "SAR "}, {"taxName", "VAT"}}));
  product("p", "Arabic Coffee",
          {{"retailPrice", 35},
           {"wholesalePrice", 30},
           {"purchasePrice", 20},
           {"barcode", "101"},
           {"tax", 15},
           {"taxType", "inclusive"},
           {"description", "Cardamom, freshly ground"}});
  for (const char* code : {"en", "ar"}) {
    // Lives for one turn of the loop, so each language is set before its pages are made and ends
    // with the turn.
    test_support::InLanguage language(code);
    const bool ar = code == std::string("ar");
    AddKitchenDish* add = openAdd();
    EXPECT_EQ(add->title()->shownText(), ar ? "إضافة منتج" : "Add Product");
    EXPECT_EQ(add->layoutDirection(), ar ? Qt::RightToLeft : Qt::LeftToRight);
    saveScreenshot(nav.get(), QStringLiteral("product_add_%1").arg(code));
    nav->resize(420, 800);
    test_support::settle();
    saveScreenshot(nav.get(), QStringLiteral("product_add_compact_%1").arg(code));
    // Back to the wide size before the edit screen opens. Otherwise its screenshots, and the wide
    // add screen of the next language, would come out compact.
    nav->resize(1280, 800);
    nav->pop();
    test_support::settle();
    EditKitchenDish* edit = openEdit("p");
    EXPECT_EQ(edit->nameField()->text(), "Arabic Coffee");
    saveScreenshot(nav.get(), QStringLiteral("product_edit_%1").arg(code));
    // The form is taller than the window, so the second screenshot is taken from the end of the
    // scroll range. The settling after it lets the scrolled view be laid out first.
    edit->scrollArea()->verticalScrollBar()->setValue(edit->scrollArea()->verticalScrollBar()->maximum());
    test_support::settle();
    saveScreenshot(nav.get(), QStringLiteral("product_edit_bottom_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
