// What the compact pages show: the two widths, the Arabic title with the
// header kept left to right and the English tooltips, and the screenshots
// of the four pages and their dialogs in English and Arabic.

#include <tests/app/shop_pos_pages/compact_fixture.h>

#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>

#include <app/shop_pos/pricing_forms.h>
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace compact_test {
namespace {

using shop_pos::MobilePosPage;

// Screenshots also go where a reviewer looks for them by hand.
void shoot(QWidget* widget, const QString& name) {
  // The extra copy is saved only when this variable names a folder; the usual screenshot is taken
  // in either case.
  const QString folder = qEnvironmentVariable("ORBAY_SHOPPOS_SHOTS");
  takeScreenshot(widget, name);
  if (!folder.isEmpty()) test_support::saveScreenshotTo(widget, folder, name);
}

// Needs the products A, B and C in the store, since each lookup is dereferenced unchecked. Lines
// are assigned whole, so calling it again brings back a line a test erased and resets the others.
void fillInvoice() {
  Record& c = store::Cart::cart();
  for (const char* id : {"A", "B", "C"}) {
    Record line = shop_pos::unitLine(*store::Product::get(id));
    c[id] = line;
  }
  // A fractional quantity and a long note make the invoice show more than plain single units.
  c["B"]["quantity"] = 2.5;
  c["C"]["note"] = "Gift wrap, deliver after 5 pm";
}

TEST_F(CompactScreen, BelowSevenHundredOneListWithTheFoldableInvoice) {
  product("A", "Cover");
  product("B", "Glass");
  product("C", "Cable");
  fillInvoice();
  // One pixel below the limit: 699 gives the single list and 700 the two panes.
  MobilePosPage* page = open(699);
  EXPECT_TRUE(page->narrow());
  EXPECT_TRUE(page->invoiceFold()->isVisible());
  // The number counts lines, not units: the quantities add up to 4.5, but three lines are shown.
  EXPECT_EQ(page->invoiceFold()->text(), "Invoice (3)");
  page->invoiceFold()->click();
  EXPECT_FALSE(page->invoiceExpanded());
  EXPECT_FALSE(page->invoicePanel()->isVisible());
  // The same page is resized with its invoice still folded, so this also checks that the fold has
  // no hold over the wide layout.
  nav->resize(700, 760);
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->narrow());
  EXPECT_FALSE(page->invoiceFold()->isVisible());
  EXPECT_TRUE(page->invoicePanel()->isVisible()) << "two panes show the invoice whatever the fold";
}

TEST_F(CompactScreen, InArabicTheTitleIsTranslatedAndTheHeaderStaysLeftToRight) {
  // Has to come before the page is opened, so that its texts are built in Arabic.
  test_support::InLanguage arabic("ar");
  MobilePosPage* page = open();
  EXPECT_EQ(page->titleLabel()->text(), "نقطة البيع 3 - كلاسيك");
  EXPECT_EQ(page->header()->layoutDirection(), Qt::LeftToRight);
  // This tooltip stays English in Arabic, while the cash button's, checked below, is translated.
  EXPECT_EQ(page->scanButton()->toolTip(), "Scan barcode");
  const QWidget* reset = page->findChild<QWidget*>("compactReset");
  const QWidget* back = page->findChild<QWidget*>("compactBack");
  EXPECT_LT(reset->x(), back->x()) << "Reset leads, Back ends, in every language";
  EXPECT_EQ(page->cashButton()->toolTip(), "نقدًا");
  // The page is never pushed, so no navigator owns it and the pointer has to delete it.
  std::unique_ptr<QWidget> gold(new shop_pos::GoldPosPage(company()));
  EXPECT_EQ(static_cast<MobilePosPage*>(gold.get())->titleLabel()->text(), "POS 4 - Gold & Jewellery")
      << "the forms' titles are shown as written";
}

// The parameter is the language code. It selects the language of the run and ends each
// screenshot's name, so the two runs don't overwrite each other.
class CompactShots : public CompactScreen, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CompactScreen::SetUp();
    // A skip in the base set-up returns only from that function, so without this check the
    // products would still be added to a fixture that isn't ready.
    if (IsSkipped()) return;
    product("A", "Galaxy S24 Ultra 256GB", {{"category", "phones"}, {"retailPrice", 4299}});
    product("B", "Tempered glass", {{"category", "phones"}, {"retailPrice", 35}, {"taxType", "exclusive"}});
    product("C", "USB-C cable 2 m", {{"category", "cables"}, {"retailPrice", 25}});
    store::ProductCategory::add(Record{{"id", "phones"}, {"name", "Phones"}});
    store::ProductCategory::add(Record{{"id", "cables"}, {"name", "Cables"}});
  }
  // Fills the invoice before the page opens, so the page starts with its lines, then clears the
  // category choice so that products of both categories are in view. The name is built from page,
  // width and language, as in "compact_gold_600_ar".
  template <class Page>
  Page* shownPage(int width, const QString& name) {
    fillInvoice();
    Page* page = open<Page>(width);
    run(page->_selectCategory(std::nullopt));
    QCoreApplication::processEvents();
    shoot(nav.get(), QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(GetParam()));
    return page;
  }
  // Takes a task whose dialog is opening, lets `fill` type into it if one is given, and
  // photographs it. Rejecting the dialog before running the task lets the task end without
  // applying the typed values, so one invoice serves several dialogs in a row.
  void shootDialog(QCoro::Task<> task, const QString& name, const std::function<void(ui::DialogBox*)>& fill) {
    ui::DialogBox* d = test_support::waitForDialog();
    ASSERT_NE(d, nullptr) << name.toStdString();
    if (fill) fill(d);
    QCoreApplication::processEvents();
    shoot(d, name + QLatin1Char('_') + GetParam());
    d->reject();
    run(std::move(task));
  }
};

TEST_P(CompactShots, TheFourPagesAndTheirDialogs) {
  test_support::InLanguage language(GetParam());
  for (int width : {1200, 600}) {
    MobilePosPage* page = shownPage<MobilePosPage>(width, "compact_mobile");
    EXPECT_GT(page->shownCount(), 0);
    // Dialogs are photographed only over the wide page; the narrow pass covers the page alone.
    if (width == 1200) {
      shootDialog(page->_editQuantity("B"), "compact_quantity", nullptr);
      shootDialog(page->_editMobileUnitPrice("A"), "compact_price", nullptr);
      shootDialog(page->_editItemNote("C"), "compact_note", nullptr);
      shootDialog(page->_addCustomerForInvoice(), "compact_customer", nullptr);
      shootDialog(page->_reset(), "compact_reset", nullptr);
    }
    nav->pop();
  }
  for (int width : {1200, 600}) {
    auto* gold = shownPage<shop_pos::GoldPosPage>(width, "compact_gold");
    if (width == 1200) {
      // Takes A off the invoice so that adding it starts from a product with no line yet. The next
      // shownPage call puts it back.
      cart().erase("A");
      shootDialog(gold->_add(*store::Product::get("A"), true), "compact_gold_dialog", [](ui::DialogBox* d) {
        d->findChild<ui::CustomTextFromField*>("goldWeight")->setText("2,5");
        d->findChild<ui::CustomTextFromField*>("goldRate")->setText("240");
        d->findChild<ui::CustomTextFromField*>("goldMaking")->setText("10");
      });
    }
    nav->pop();
  }
  for (int width : {1200, 600}) {
    auto* work = shownPage<shop_pos::ConstructionPosPage>(width, "compact_construction");
    if (width == 1200) {
      // Comes before A is erased, so the retention is worked out on the full invoice of three
      // lines.
      shootDialog(work->_checkout(false, false), "compact_retention", [](ui::DialogBox* d) {
        d->findChild<ui::CustomTextFromField*>("retentionValue")->setText("10");
      });
      cart().erase("A");
      shootDialog(work->_add(*store::Product::get("A"), true), "compact_work_dialog", [](ui::DialogBox* d) {
        d->findChild<ui::CustomTextFromField*>("workQuantity")->setText("12,5");
        d->findChild<ui::CustomTextFromField*>("workMaterial")->setText("40");
      });
    }
    nav->pop();
  }
  // Starts again with a full invoice, because the construction pass above left A out only at the
  // wide width and shownPage refills it each time.
  for (int width : {1200, 600}) {
    auto* car = shownPage<shop_pos::CarServicePosPage>(width, "compact_car");
    if (width == 1200) {
      cart().erase("A");
      shootDialog(car->_add(*store::Product::get("A"), true), "compact_job_dialog", [](ui::DialogBox* d) {
        d->findChild<ui::CustomTextFromField*>("jobPlate")->setText("KLM 5820");
      });
    }
    nav->pop();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CompactShots, ::testing::Values("en", "ar"));

}  // namespace
}  // namespace compact_test
