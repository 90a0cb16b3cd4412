// The shared cards: their sizes from the window, what each shows, which
// control a tap runs, and how they look in English and Arabic.

#include <app/ui/product_cards.h>
#include <app/ui/theme.h>
#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <QGridLayout>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using ui::ProductCard;
using ui::ProductCardData;

// The expected numbers spell out the sizing rule. With a landscape window the width is (window
// width - 426) / 5, so 1920 gives 1494 / 5 = 298.8. The height is 0.54 of that for the picture
// plus 3.6 text sizes plus 8: 161.352 + 64.8 + 8 = 234.152. Without a picture the first term drops
// out, leaving 72.8.
TEST(ProductCardSize, FollowsTheWindow) {
  struct SizeCase {
    QSizeF window;
    bool picture;
    int columns;
    // In the portrait cases the width is (window width - 156) / columns, so 800 gives 644 / 3 and
    // 500 gives 344 / 2 = 172. The height is 1.45 times the width, cut to 0.55 of that when there
    // is no picture.
    double width, height, text;
  } cases[] = {
      {{1920, 1080}, true, 5, 298.8, 234.152, 18},
      {{1920, 1080}, false, 5, 298.8, 72.8, 18},
      {{800, 1280}, true, 3, 644.0 / 3, 644.0 / 3 * 1.45, 14},
      {{800, 1280}, false, 3, 644.0 / 3, 644.0 / 3 * 1.45 * 0.55, 14},
      {{500, 900}, true, 2, 172, 172 * 1.45, 14},
      {{1100, 1000}, true, 5, (1100 - 426) / 5.0, (1100 - 426) / 5.0 * 0.54 + 3.6 * 14 + 8, 14},
  };
  for (const auto& c : cases) {
    const ui::ProductCardMetrics m = ui::productCardMetrics(c.window, c.picture);
    EXPECT_EQ(m.columns, c.columns) << c.window.width();
    EXPECT_NEAR(m.width, c.width, 0.01) << c.window.width();
    // Width and height are fractions, so they get a tolerance; columns and text size are compared
    // exactly.
    EXPECT_NEAR(m.height, c.height, 0.01) << c.window.width();
    EXPECT_EQ(m.textSize, c.text) << c.window.width();
  }
  EXPECT_EQ(ui::productCardMetrics({1920, 1080}, true).radius, 10);
  EXPECT_EQ(ui::productCardMetrics({800, 1280}, true).radius, 13);
  EXPECT_EQ(ui::ProductCategoryCard::sizeFor({1920, 1080}), QSizeF(516, 172));
}

// Both numbers must be present and the stock must not exceed the level. The 5 and 5 case pins the
// boundary as included.
TEST(ProductCardContent, TheStockLabelShowsAtOrBelowTheWarningLevel) {
  struct StockCase {
    std::optional<double> stock, level;
    bool shown;
  } cases[] = {{3, 5, true}, {5, 5, true}, {6, 5, false}, {3, std::nullopt, false}, {std::nullopt, 5, false}};
  for (const auto& c : cases) {
    ui::ProductCard card({.name = "Tea", .stock = c.stock, .stockWarningLevel = c.level});
    // The -1 only stands for a missing stock in the failure message; the card itself gets the
    // empty optional.
    EXPECT_EQ(card.showsStockLabel(), c.shown) << c.stock.value_or(-1);
  }
  ui::ProductCard low({.name = "Tea", .stock = 3, .stockWarningLevel = 5});
  EXPECT_EQ(low.stockLabel()->texts(), (QStringList{"Only", "3", "left"}));
  // Quantities drop a zero fraction but keep up to two decimals, so 4.0 reads "4" and 2.25 stays
  // "2.25".
  for (auto [q, text] : {std::pair{4.0, "4"}, {-2.0, "-2"}, {2.25, "2.25"}, {2.5, "2.5"}})
    EXPECT_EQ(ui::LowQtyLabelWidget::quantityText(q), text) << q;
}

TEST(ProductCardContent, NamePriceAndMarks) {
  ui::ProductCard card({.name = "Tea", .displayName = " ", .price = 12, .currencySymbol = "SAR "});
  EXPECT_EQ(card.shownName(), "Tea") << "a blank display name gives way";
  // The symbol is put in front exactly as given, its trailing space included. Unlike a quantity, a
  // whole price keeps one decimal, so 12 becomes "12.0".
  EXPECT_EQ(card.priceText(), "SAR 12.0");
  EXPECT_EQ(ui::ProductCard({.name = "Tea", .displayName = "Chai", .price = 12.5}).priceText(), "12.5");
  EXPECT_EQ(ui::ProductCard({.name = "Tea", .displayName = "Chai"}).shownName(), "Chai");
  EXPECT_TRUE(card.showsStandIn()) << "no picture path";
  // The type is matched by exact case: "Veg" draws no mark although "veg" does.
  for (auto [type, drawn] : {std::pair{"veg", true}, {"nonVeg", true}, {"semiveg", true}, {"Veg", false}})
    EXPECT_EQ(ui::FoodTypeBadge(QString::fromLatin1(type)).drawsMark(), drawn) << type;
  EXPECT_FALSE(ui::FoodTypeBadge(std::nullopt).drawsMark());
}

TEST(ProductCardTaps, EachControlRunsItsAction) {
  // The handlers hold this list by reference, so it is declared before the cards that call them.
  QStringList ran;
  ui::ProductCardData data{.name = "Tea",
                       .price = 3,
                       .cartQuantity = 2,
                       .onDecrement = [&] { ran << "dec"; },
                       .onIncrement = [&] { ran << "inc"; },
                       .onEditPrice = [&] { ran << "price"; },
                       .onTap = [&] { ran << "tap"; }};
  ui::ProductCard portrait(data);
  // The window size goes in before the size hint is read, because the hint follows from it. The
  // click points are then taken from the resized card.
  portrait.setWindowSize({800, 1280});
  portrait.resize(portrait.sizeHint());
  QTest::mouseClick(&portrait, Qt::LeftButton, {}, portrait.incrementRect().center());
  QTest::mouseClick(&portrait, Qt::LeftButton, {}, portrait.decrementRect().center());
  QTest::mouseClick(&portrait, Qt::LeftButton, {}, QPoint(10, 10));
  // Three clicks leave exactly three entries, so a tap on plus or minus must not also run the
  // card's own tap.
  EXPECT_EQ(ran, (QStringList{"inc", "dec", "tap"}));
  ran.clear();
  // The decrement handler stays set, so it is the zero quantity alone that removes the minus.
  data.cartQuantity = 0;
  ui::ProductCard empty(data);
  empty.setWindowSize({800, 1280});
  empty.resize(empty.sizeHint());
  EXPECT_TRUE(empty.decrementRect().isEmpty()) << "no minus at 0";
  EXPECT_FALSE(empty.incrementRect().isEmpty());
  // The data is the same as for the card above, which does show a plus, so the window shape is
  // what takes the stepper away.
  ui::ProductCard landscape(data);
  landscape.setWindowSize({1920, 1080});
  landscape.resize(landscape.sizeHint());
  EXPECT_TRUE(landscape.incrementRect().isEmpty()) << "landscape cards have no stepper";
  QTest::mouseClick(&landscape, Qt::LeftButton, {}, landscape.editPriceRect().center());
  EXPECT_EQ(ran, QStringList{"price"});
}

TEST(CartProductCardTaps, AtZeroOnlyThePlusAndTheBin) {
  QStringList ran;
  // After the quantity the handlers come in the order decrement, increment, delete, edit. They
  // share one type of lambda here, so a swap would compile and only the recorded words would show
  // it.
  ui::CartProductCard row(
      "Tea", std::nullopt, 0, [&] { ran << "dec"; }, [&] { ran << "inc"; }, [&] { ran << "del"; },
      [&] { ran << "edit"; });
  row.resize(420, 64);
  EXPECT_TRUE(row.decrementRect().isEmpty());
  EXPECT_TRUE(row.quantityRect().isEmpty());
  QTest::mouseClick(&row, Qt::LeftButton, {}, row.incrementRect().center());
  QTest::mouseClick(&row, Qt::LeftButton, {}, row.deleteRect().center());
  EXPECT_EQ(ran, (QStringList{"inc", "del"}));
  ui::CartProductCard two(
      "Tea", std::nullopt, 2.5, [&] { ran << "dec"; }, {}, {}, [&] { ran << "edit"; });
  two.resize(420, 64);
  QTest::mouseClick(&two, Qt::LeftButton, {}, two.quantityRect().center());
  QTest::mouseClick(&two, Qt::LeftButton, {}, two.decrementRect().center());
  // The list was not cleared, so mid(2) skips the "inc" and "del" left by the first row.
  EXPECT_EQ(ran.mid(2), (QStringList{"edit", "dec"}));
}

class CardLook : public test_support::DataTest {};

TEST_F(CardLook, TheCardsInEnglishAndArabic) {
  QImage picture(120, 90, QImage::Format_RGB32);
  picture.fill(ui::ColorStyle::primary);
  const QString file = data().path("tea.png");
  // The cards are given the path and not the image, so the test stops here if the file could not
  // be written.
  ASSERT_TRUE(picture.save(file));
  for (const char* code : {"en", "ar"}) {
    // Declared before the board, so the language outlives every widget built under it and ends
    // with each pass of the loop.
    test_support::InLanguage language(code);
    QWidget board;
    board.setLayoutDirection(QApplication::layoutDirection());
    ui::paintBackground(&board, ui::ColorStyle::background200);
    // The layouts hand the widgets added to them to the board, which deletes them when it goes out
    // of scope; the bare new calls below rely on this.
    auto* column = new QVBoxLayout(&board);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    const QSizeF window(1920, 1080);
    // The first card's stock of 3 is under its level of 5, so the stock label is in the shot, next
    // to a name long enough to test the fit.
    const ui::ProductCardData cards[] = {
        {.name = "Masala Tea with Cardamom and Ginger",
         .price = 12,
         .stock = 3,
         .stockWarningLevel = 5,
         .picturePath = file,
         .foodType = "veg",
         .currencySymbol = "SAR "},
        {.name = "Chicken Burger", .price = 24.5, .foodType = "nonVeg", .currencySymbol = "SAR "},
        {.name = "Mineral Water", .price = 2, .foodType = "semiveg", .showPicture = false},
    };
    int col = 0;
    for (const ui::ProductCardData& d : cards) {
      auto* card = new ui::ProductCard(d);
      card->setWindowSize(window);
      card->setFixedSize(card->sizeHint());
      // Top alignment keeps the card without a picture, about 73 high, level with its neighbours
      // of about 234.
      grid->addWidget(card, 0, col++, Qt::AlignTop);
    }
    auto* portrait = new ui::ProductCard(
        {.name = "Mango Juice", .price = 8, .cartQuantity = 2, .onDecrement = [] {}, .onIncrement = [] {}});
    // This card is told of a portrait window while the rest of the board uses the landscape one,
    // so both forms appear in one shot.
    portrait->setWindowSize({800, 1280});
    portrait->setFixedSize(portrait->sizeHint());
    grid->addWidget(portrait, 1, 0);
    auto* cart = new ui::CartProductCard("Masala Tea with Cardamom", file, 2, {}, {}, {}, {});
    cart->setFixedWidth(460);
    grid->addWidget(cart, 1, 1, 1, 2, Qt::AlignTop);
    auto* tile = new ui::ProductCategoryCard("Drinks", std::nullopt, {});
    tile->setWindowSize(window);
    tile->setFixedSize(tile->sizeHint());
    grid->addWidget(tile, 2, 0, 1, 2);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new ui::PosCategoryWidget(true, picture, "Drinks", {}));
    chips->addWidget(new ui::PosCategoryWidget(false, std::nullopt, "Snacks", {}));
    column->addLayout(chips);
    const auto shot = takeScreenshot(&board, QStringLiteral("product_cards_%1").arg(code));
    EXPECT_TRUE(shot.saved());
    // The hint of 298.8 by 234.152 is rounded to the nearest whole pixel; rounding up would give a
    // height of 235.
    ASSERT_EQ(grid->itemAtPosition(0, 0)->widget()->size(), QSize(299, 234));
  }
}

}  // namespace
