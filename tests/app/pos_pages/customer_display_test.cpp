// The customer display: its texts of one line of the cart, the summary it
// shows, and its look in English and Arabic.

#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/pos/checkout_totals.h>
#include <app/pos_pages/customer_display.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using pos::CustomerDisplayScreen;
using store::Record;

// Checks the static text helpers without a window: a fraction gets two decimals, so 2.5 gives
// x2.50, while a whole number has none, so 3 gives x3. The later tests build the whole display
// from a computed bill and find its parts by object name.
TEST(CustomerDisplayTexts, QuantitiesAndRates) {
  EXPECT_EQ(CustomerDisplayScreen::quantityText(2.5), "x2.50");
  EXPECT_EQ(CustomerDisplayScreen::quantityText(3), "x3");
  EXPECT_EQ(CustomerDisplayScreen::rateText(10), "10");
  EXPECT_EQ(CustomerDisplayScreen::rateText(12.5), "12.50");
}

struct DetailCase {
  const char* name;
  Record line;
  Record pricing;
  // The expected detail lines in the order shown, one entry for each line.
  QStringList lines;
};

TEST(CustomerDisplayTexts, DetailLinesShowDiscountTaxAndTheRestOfTheDescription) {
  // In the discount case the amounts are for the whole line: 2 x 110 gives 220.00, and 2 x 11
  // gives 22.00. In the filtered case the tax, discount and base lines of the description go,
  // whatever their case, as do blank lines; what stays is trimmed.
  const std::vector<DetailCase> cases{
      {"discount",
       {{"quantity", 2}},
       {{"discountPercent", 10}, {"catalogPrice", 110}, {"uiDiscountAmount", 11}},
       {"Disc: 10% (220.00 - 22.00)"}},
      {"exclusive tax", {{"tax", 15}, {"taxType", "exclusive"}}, Record::object(), {"VAT: 15% (Excl)"}},
      {"tax without type", {{"tax", 5}}, Record::object(), {"VAT: 5% (Incl)"}},
      {"description filtered",
       {{"description", "VAT: 15%\n  Extra cheese  \n\nDiscount: 5\nvat: x\nBase (incl)"}},
       Record::object(),
       {"Extra cheese"}},
  };
  for (const DetailCase& c : cases)
    EXPECT_EQ(CustomerDisplayScreen::detailLines(c.line, c.pricing, "VAT"), c.lines) << c.name;
}

class CustomerDisplay : public test_support::DataTest {
 protected:
  void TearDown() override {
    // The language outlives a test, so it is put back here even when an assertion ended the test
    // before its own reset.
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  // Builds the display's data from a two-line cart through the real totals, so the expected texts
  // and the calculation cannot drift apart. Line A has a fractional quantity; line B has a
  // wrapping name and a description that repeats the tax.
  static pos::CustomerDisplayData bill(const Record& account) {
    Record cart = Record::object();
    cart["A"] = {{"name", "Karak Tea"}, {"quantity", 2.5}, {"tax", 15}, {"price", 11.5}};
    cart["B"] = {{"name", "Cheese Sandwich with a long name that wraps over two lines of the panel"},
                 {"quantity", 3},
                 {"tax", 15},
                 {"price", 23},
                 {"description", "VAT: 15%\nExtra cheese"}};
    const pos::CheckoutTotals t = pos::computeTotals(cart, {.orderType = core::OrderType::dineIn,
                                                            .serviceCharge = "4",
                                                            .writeOffAmount = "2",
                                                            .writeOffPercent = "",
                                                            .writeOffMode = pos::WriteOffMode::amount,
                                                            .isTaxEnabled = true});
    // The values are given by position, so their order must match the fields of
    // CustomerDisplayData; several neighbours are amounts, and a swap would still compile.
    return {account,          cart,       t.linePricing, t.taxableTotal, t.taxTotal, t.serviceCharge,
            t.writeOffAmount, t.roundOff, t.finalTotal};
  }
  // Joins the texts of all labels inside the named row, so a caller can test the end for the value
  // and the middle for a part of it. The row must exist, since its pointer is used unchecked.
  static QString label(QWidget* page, const char* row) {
    QStringList texts;
    for (QLabel* l : page->findChild<QWidget*>(row)->findChildren<QLabel*>()) texts << l->text();
    return texts.join(" | ");
  }
};

TEST_F(CustomerDisplay, ShowsTheLinesTheSummaryAndAwaitingPayment) {
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    CustomerDisplayScreen page(bill({{"taxName", "VAT"}}));
    page.resize(1100, 700);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.isNarrow());
    // The cart holds 2.5 + 3 pieces on two lines, and the row must say 2.
    EXPECT_TRUE(label(&page, "totalItems").endsWith("2")) << "lines, not pieces";
    QStringList quantities;
    for (QLabel* q : page.findChildren<QLabel*>("lineQuantity")) quantities << q->text();
    EXPECT_EQ(quantities, (QStringList{"x2.50", "x3"}));
    EXPECT_EQ(page.findChildren<QLabel*>("thumbnail").size(), 2);
    // value(1) is the second line. Its description already holds "VAT: 15%", yet the tax shows
    // once, built from the tax field; without a tax type it reads as inclusive.
    EXPECT_EQ(page.findChildren<QLabel*>("lineDetails").value(1)->text(), "VAT: 15% (Incl)\nExtra cheese");
    EXPECT_TRUE(label(&page, "grandTotal").endsWith("₹" + QString::number(page.data().finalTotal)));
    EXPECT_TRUE(label(&page, "writeOff").contains("- ₹2.00"));
    if (QString(language) == "en") {
      EXPECT_TRUE(test_support::showsText(&page, "Awaiting Payment"));
    }
    saveScreenshot(&page, QString("customer_display_") + language);
    // The same page is made narrow, so this also checks that the layout changes on a resize and
    // takes its thumbnails away.
    page.resize(520, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.isNarrow());
    EXPECT_TRUE(page.findChildren<QLabel*>("thumbnail").isEmpty()) << "no thumbnails when narrow";
    saveScreenshot(&page, QString("customer_display_narrow_") + language);
  }
}

TEST_F(CustomerDisplay, AnEmptyCartSaysSo) {
  // Only the round-off has a value, the eighth one. A negative amount puts its minus before the
  // currency sign, so -0.4 becomes "- $0.40".
  CustomerDisplayScreen page(
      {Record{{"currencySymbol", "$"}}, Record::object(), Record::object(), 0, 0, 0, 0, -0.4, 0});
  page.resize(900, 600);
  page.show();
  EXPECT_TRUE(test_support::showsText(&page, "Cart is empty"));
  EXPECT_TRUE(label(&page, "totalItems").endsWith("0"));
  EXPECT_TRUE(label(&page, "roundOff").endsWith("- $0.40"));
}

// Many lines make the list scroll; its scroll bar must not push the values
// off their headings: each value column has the very edges of its heading.
TEST_F(CustomerDisplay, EveryValueStandsUnderItsHeading) {
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    pos::CustomerDisplayData data = bill({{"taxName", "VAT"}});
    // Fourteen lines on top of the bill's two give sixteen, for a window only 600 high.
    for (int i = 0; i < 14; ++i) {
      const std::string key = "L" + std::to_string(i);
      data.cart[key] = {{"name", "Line " + std::to_string(i)}, {"quantity", 1}};
      // These lines were not in the computed bill, so they need a price entry under the same key
      // as their cart line.
      data.linePrices[key] = {{"discountedBasePrice", 1234.5}};
    }
    CustomerDisplayScreen page(data);
    page.resize(1100, 600);
    page.show();
    QCoreApplication::processEvents();
    const QList<ui::Text*> heads = page.findChildren<ui::Text*>("itemsHeading");
    ASSERT_EQ(heads.size(), 4);
    // Left and right edge in the page's coordinates. Values and headings have different parents,
    // so their own positions could not be compared.
    auto span = [&page](const QWidget* w) {
      const QPoint at = w->mapTo(&page, QPoint(0, 0));
      return std::pair{at.x(), at.x() + w->width()};
    };
    const char* columns[] = {"lineQuantity", "linePrice", "lineAmount"};
    for (int c = 0; c < 3; ++c) {
      // Lines scrolled out of view are checked as well, since scrolling down the list does not
      // change the horizontal edges.
      for (const QLabel* value : page.findChildren<QLabel*>(columns[c]))
        EXPECT_EQ(span(value), span(heads[c + 1])) << language << " " << columns[c];
    }
    // What a person reads stands where its heading says, in the script it
    // is written in or not (a Latin name, a currency sign before digits on
    // an Arabic display): a name and its details at the start of their
    // column, beside the picture; a price and an amount ending where their
    // heading ends.
    const auto shot = takeScreenshot(&page, QString("customer_display_columns_") + language);
    const bool rtl = page.isRightToLeft();
    auto inkOf = [&](const QWidget* w) { return shot.inkBounds(shot.rectOf(w), 200); };
    // True only for a widget in full view. One cut by the edge of the list would give ink bounds
    // that are cut too.
    auto shown = [](const QWidget* w) { return w->visibleRegion().boundingRect() == w->rect(); };
    for (const char* text : {"lineName", "lineDetails"}) {
      for (const QLabel* label : page.findChildren<QLabel*>(text)) {
        if (!shown(label)) continue;  // scrolled out
        const QRect box = shot.rectOf(label);
        const QRect ink = inkOf(label);
        ASSERT_FALSE(ink.isEmpty()) << language << " " << text;
        // The start of a column is its right edge in Arabic and its left edge in English.
        const int fromStart = rtl ? box.right() - ink.right() : ink.left() - box.left();
        EXPECT_LE(fromStart, 6) << language << " " << text << " " << label->text().toStdString();
      }
    }
    for (int c : {1, 2}) {
      const QRect head = inkOf(heads[c + 1]);
      for (const QLabel* value : page.findChildren<QLabel*>(columns[c])) {
        if (!shown(value)) continue;
        const QRect ink = inkOf(value);
        ASSERT_FALSE(ink.isEmpty()) << language << " " << columns[c];
        // Measured at the end of the column, left in Arabic and right in English. The ink of the
        // heading is the reference here, not the box of the value, and up to 6 either way is
        // accepted.
        const int off = rtl ? ink.left() - head.left() : ink.right() - head.right();
        EXPECT_LE(std::abs(off), 6) << language << " " << columns[c] << " " << value->text().toStdString();
      }
    }
    test_support::resetLanguage();
  }
}

// On a single screen the cashier faces the display too: Escape, a Back key
// or the small back control returns to the checkout. Where another screen
// shows the customer the control goes; the keys still return.
TEST_F(CustomerDisplay, EscapeBackOrTheBackControlReturnsToTheCheckout) {
  struct Case {
    const char* name;
    bool singleScreen;
    std::function<void(CustomerDisplayScreen*)> leave;
  };
  const Case cases[] = {
      {"Escape", true, [](CustomerDisplayScreen* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"Back key", true, [](CustomerDisplayScreen* d) { QTest::keyClick(d, Qt::Key_Back); }},
      {"back control", true,
       [](CustomerDisplayScreen* d) {
         QTest::mouseClick(d->findChild<QToolButton*>("displayBack"), Qt::LeftButton);
       }},
      {"Escape beside a second screen", false,
       [](CustomerDisplayScreen* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    // A new navigator for each case, with the checkout below the display, so that leaving must
    // uncover exactly that label.
    ui::Navigator nav;
    nav.resize(1000, 700);
    auto* checkout = new QLabel("checkout");
    (void)nav.push(checkout);
    auto* display = new CustomerDisplayScreen(bill(Record::object()));
    auto pushed = nav.push(display);
    nav.show();
    QCoreApplication::processEvents();
    display->setSingleScreen(c.singleScreen);
    auto* back = display->findChild<QToolButton*>("displayBack");
    ASSERT_NE(back, nullptr) << c.name;
    // The control exists in both modes and is only hidden beside a second screen, which is why it
    // is looked up before its visibility is checked.
    EXPECT_EQ(back->isVisible(), c.singleScreen) << c.name;
    // A key on the page itself, and one that reaches it from a child.
    QTest::keyClick(display, Qt::Key_A);
    EXPECT_EQ(nav.top(), display) << c.name << ": other keys do nothing";
    c.leave(display);
    EXPECT_EQ(nav.top(), checkout) << c.name;
    // Carries out the deletions queued by leaving the display before this case's navigator goes
    // out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
