// The gold, construction and car-service pages: each product priced in the
// form's dialog once per sale, the line it writes, the scan that opens the
// dialog, and what the car-service page remembers of the vehicle.

#include <tests/app/shop_pos_pages/compact_fixture.h>

#include <app/pos_pages/checkout_page.h>
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>
#include <app/ui/text.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace compact_test {
namespace {

using shop_pos::CarServicePosPage;
using shop_pos::ConstructionPosPage;
using shop_pos::GoldPosPage;

// Drives three pricing pages through their dialogs by widget object name, so renaming a widget in
// a form breaks these lookups. Each test stores products, opens a page and starts _add or
// _scanned, which bring up the dialog. A callback then fills the fields, reads the live amount and
// confirms or cancels. A confirmed dialog leaves a cart line, whose price and note are checked
// together with the page's totals; a cancelled one leaves the cart as it was. The page keeps state
// between calls, so the order of steps within a test matters.
ui::CustomTextFromField* named(QWidget* d, const char* name) {
  return d->findChild<ui::CustomTextFromField*>(QString::fromLatin1(name));
}
QPushButton* confirmOf(QWidget* d) { return d->findChild<QPushButton*>("pricingConfirm"); }
// The lookup is dereferenced at once, so the dialog must already hold its amount label.
QString amountOf(QWidget* d) { return d->findChild<QLabel*>("pricingAmount")->text(); }

TEST_F(CompactScreen, GoldPricesAPieceByWeightRateAndMaking) {
  // The retail price of 5 and the takeaway discount of 20 are there to be ignored: the line must
  // take its price from the dialog and carry no discount.
  product("R1", "Ring",
          {{"tax", 15}, {"taxType", "exclusive"}, {"retailPrice", 5}, {"takeawayDiscount", 20}});
  auto* page = open<GoldPosPage>();
  withDialog(page->_add(productOf("R1"), true), [](ui::DialogBox* d) {
    EXPECT_FALSE(confirmOf(d)->isEnabled()) << "empty weight and rate";
    named(d, "goldWeight")->setText("2,5");
    named(d, "goldRate")->setText("240");
    named(d, "goldMaking")->setText("10");
    // Making is charged per gram at first: 2.5 x (240 + 10) = 625. The comma in the weight is read
    // as a decimal point.
    EXPECT_EQ(amountOf(d), "Item price: 625.00 SAR");
    // Unticked, the making charge is one flat sum: 2.5 x 240 + 10 = 610.
    d->findChild<QCheckBox*>("goldPerGram")->setChecked(false);
    EXPECT_EQ(amountOf(d), "Item price: 610.00 SAR");
    // Ticked again so that the confirmed line is the 625 one.
    d->findChild<QCheckBox*>("goldPerGram")->setChecked(true);
    named(d, "goldMaking")->setText("");
    EXPECT_FALSE(confirmOf(d)->isEnabled()) << "an empty making charge";
    named(d, "goldMaking")->setText("10");
    named(d, "goldWeight")->setText("0");
    EXPECT_FALSE(confirmOf(d)->isEnabled()) << "weight 0";
    named(d, "goldWeight")->setText("2,5");
    EXPECT_TRUE(confirmOf(d)->isEnabled());
    confirmOf(d)->click();
  });
  const Record& line = cart()["R1"];
  EXPECT_EQ(store::num(line, "price"), 625);
  EXPECT_EQ(store::num(line, "takeawayDiscount"), 0);
  EXPECT_EQ(store::num(line, "quantity"), 1);
  // The test picks no karat, so 21K is what the dialog starts with. The weight typed as 2,5 is
  // written with a point and three decimals.
  EXPECT_EQ(store::text(line, "note"),
            "21K | 2.500 g | SAR 240.00/g | Making SAR 10.00 /g | Extras SAR 0.00");
  // 15% on top of 625 is 93.75, making 718.75. The total is rounded to the whole unit, while the
  // tax below keeps its decimals.
  EXPECT_EQ(shop_pos::money("", page->totals().total), " 719.00") << "the bill of 718.75";
  EXPECT_EQ(shop_pos::money("", page->totals().tax), " 93.75");
  EXPECT_FALSE(page->pricingOpen());
  run(page->_add(productOf("R1"), true));
  EXPECT_EQ(messageOn(page), "Item already in invoice. Remove it before repricing.");
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
}

TEST_F(CompactScreen, APricingDialogOpensOnceAndCancelAddsNothing) {
  product("R1", "Ring");
  auto* page = open<GoldPosPage>();
  // The task is held instead of run to its end, so the first dialog is still open when the same
  // product is tapped again.
  auto first = page->_add(productOf("R1"), true);
  ui::DialogBox* d = test_support::waitForDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(page->pricingOpen());
  run(page->_add(productOf("R1"), true));
  EXPECT_EQ(test_support::visibleDialog(), d) << "no second dialog";
  d->findChild<QPushButton*>("pricingCancel")->click();
  // The first task has to finish after the click before the page can count as free again.
  run(std::move(first));
  EXPECT_TRUE(cart().empty());
  EXPECT_FALSE(page->pricingOpen()) << "the next tap may open it again";
}

TEST_F(CompactScreen, AFormsScanOpensTheDialogOnlyForOneListedBarcode) {
  product("R1", "Ring 555",
          {{"barcode", "555"}, {"boxBarcode", "BOX555"}, {"boxUnits", 4}, {"boxRetailPrice", 9}});
  // Two products share barcode 777, so a scan of it cannot pick one: the page lists both and
  // leaves the choice to the user.
  product("R2", "Chain", {{"barcode", "777"}});
  product("R3", "Chain twin", {{"barcode", "777"}});
  auto* page = open<GoldPosPage>();
  run(page->_scanned("BOX555"));
  EXPECT_EQ(page->shownCount(), 0) << "box barcodes are neither searched";
  EXPECT_EQ(test_support::visibleDialog(), nullptr) << "nor scanned";
  run(page->_scanned("777"));
  EXPECT_EQ(page->shownCount(), 2);
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
  // 555 belongs to one product alone, so the scan goes straight to its dialog; the title shows
  // that the right product was found.
  withDialog(page->_scanned("555"), [](ui::DialogBox* d) {
    EXPECT_EQ(d->titleText()->shownText(), "Ring 555");
    d->findChild<QPushButton*>("pricingCancel")->click();
  });
}

TEST_F(CompactScreen, ConstructionWorkIsOneLockedLine) {
  product("W1", "Tiling", {{"tax", 20}, {"taxType", "exclusive"}});
  auto* page = open<ConstructionPosPage>();
  withDialog(page->_add(productOf("W1"), true), [](ui::DialogBox* d) {
    EXPECT_EQ(amountOf(d), "Work price: 0.00 SAR");
    EXPECT_FALSE(confirmOf(d)->isEnabled());
    named(d, "workQuantity")->setText("12,5");
    named(d, "workMaterial")->setText("40");
    named(d, "workLabour")->setText("15");
    named(d, "workOther")->setText("100");
    // Material and labour go by the unit, the other cost is added once: 12.5 x (40 + 15) + 100 =
    // 787.50.
    EXPECT_EQ(amountOf(d), "Work price: 787.50 SAR");
    confirmOf(d)->click();
  });
  const Record& line = cart()["W1"];
  // Project and site were left empty, yet their labels stay in the note. The 12.5 m² stands only
  // here, because the cart line itself has quantity 1.
  EXPECT_EQ(
      store::text(line, "note"),
      "Project:  | Site:  | 12.500 m² | Material SAR 40.00/unit | Labor SAR 15.00/unit | Other SAR 100.00");
  EXPECT_TRUE(store::isTrue(line, "constructionCalculated"));
  // 20% on top of 787.50 is 157.50, together 945.00.
  EXPECT_EQ(shop_pos::money("", page->totals().total), " 945.00");
  EXPECT_EQ(shop_pos::money("", page->totals().tax), " 157.50");
  page->plus("W1");
  page->minus("W1");
  run(page->_editQuantity("W1"));
  EXPECT_EQ(store::num(cart()["W1"], "quantity"), 1) << "its quantity controls do nothing";
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
  shop_pos::CartRowView* row = page->cartRow("W1");
  ASSERT_NE(row, nullptr);
  // The price already covers the whole work, so a quantity of 2 would bill it twice, at 1575
  // before tax.
  EXPECT_FALSE(row->plusButton()->isEnabled());
  EXPECT_FALSE(row->quantityButton()->isEnabled());
  EXPECT_TRUE(row->priceButton()->isEnabled()) << "the price can still change";
  run(page->_add(productOf("W1"), true));
  EXPECT_EQ(messageOn(page), "Item already in invoice. Remove it before recalculating.");
}

TEST_F(CompactScreen, CarServiceRemembersTheVehicleUntilTheInvoiceIsCleared) {
  product("J1", "Brake job", {{"retailPrice", 150}, {"tax", 20}, {"taxType", "exclusive"}});
  product("J2", "Oil", {{"retailPrice", 80}});
  auto* page = open<CarServicePosPage>();
  withDialog(page->_add(productOf("J1"), true), [](ui::DialogBox* d) {
    // The rate starts from the product's retail price, with two decimals.
    EXPECT_EQ(named(d, "jobRate")->text(), "150.00");
    EXPECT_FALSE(confirmOf(d)->isEnabled()) << "a blank plate";
    named(d, "jobPlate")->setText("KLM 5820");
    named(d, "jobVehicle")->setText("Corolla 2018");
    named(d, "jobOdometer")->setText("85200");
    named(d, "jobCard")->setText("JC-15");
    named(d, "jobWork")->setText("Brake pads");
    d->findChild<QComboBox*>("jobUnit")->setCurrentIndex(1);
    // Unlike the gold weight and the work quantity, this field takes no decimal comma; the amount
    // turns into a dash rather than keeping an earlier figure.
    named(d, "jobQuantity")->setText("1,5");
    EXPECT_FALSE(confirmOf(d)->isEnabled()) << "no comma here";
    EXPECT_EQ(amountOf(d), "Line amount: SAR —");
    named(d, "jobQuantity")->setText("2.5");
    // 2.5 hours x 150 = 375; the 20% tax of 75 is added on the bill, giving 450.
    EXPECT_EQ(amountOf(d), "Line amount: SAR 375.00");
    confirmOf(d)->click();
  });
  EXPECT_EQ(store::text(cart()["J1"], "note"),
            "Plate: KLM 5820 | Vehicle: Corolla 2018 | VIN:  | Odometer: 85200 km | Job: JC-15 | Unit: hour "
            "| Work: "
            "Brake pads");
  EXPECT_EQ(shop_pos::money("", page->totals().total), " 450.00");
  EXPECT_EQ(shop_pos::money("", page->totals().tax), " 75.00");
  // A different product shows what carries over: the plate comes from the last job, while the work
  // text starts blank and the rate is J2's own.
  withDialog(page->_add(productOf("J2"), true), [](ui::DialogBox* d) {
    EXPECT_EQ(named(d, "jobPlate")->text(), "KLM 5820") << "the vehicle carries to the next dialog";
    EXPECT_EQ(named(d, "jobWork")->text(), "");
    EXPECT_EQ(named(d, "jobRate")->text(), "80.00");
    d->findChild<QPushButton*>("pricingCancel")->click();
  });
  EXPECT_EQ(page->vehicle().plate, "KLM 5820") << "a cancelled dialog keeps it";
  withDialog(page->_reset(), [](ui::DialogBox* d) { buttonOf(d, "Cancel")->click(); });
  EXPECT_EQ(page->vehicle().plate, "KLM 5820") << "a cancelled reset keeps it";
  withDialog(page->_reset(), [](ui::DialogBox* d) { buttonOf(d, "Reset")->click(); });
  EXPECT_TRUE(cart().empty());
  // Confirming the reset empties the cart and puts the vehicle back to its default value, so the
  // next invoice cannot inherit this customer's plate.
  EXPECT_EQ(page->vehicle(), shop_pos::Vehicle{});
  run(page->_reset());
  EXPECT_EQ(test_support::visibleDialog(), nullptr) << "an empty invoice asks nothing";
}

}  // namespace
}  // namespace compact_test
