// Reading dishes out of recognised menu text: the price is the last number
// of a line, a name line waits for its price line, headings and currency
// words are no part of a name, and a dish is listed once.

#include <app/catalog/menu_text.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using NamedPrices = std::vector<std::pair<std::string, double>>;

NamedPrices menuDishes(const QString& text) {
  NamedPrices out;
  for (const catalog::Detected& d : catalog::parseMenuText(text))
    out.emplace_back(d.name.toStdString(), d.price);
  return out;
}

struct ParseCase {
  const char* what;
  QString text;
  NamedPrices expected;
};

class MenuText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MenuText, GivesTheDishesOfTheText) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(menuDishes(c.text), c.expected) << c.what;
}

const QString kShawarma = QString::fromUtf8("شاورما");

INSTANTIATE_TEST_SUITE_P(
    Lines, MenuText,
    ::testing::Values(
        ParseCase{"a name line takes the price line under it",
                  "Chicken Shawarma\n15.00",
                  {{"Chicken Shawarma", 15}}},
        ParseCase{"carriage returns split lines too", "Chicken Shawarma\r15.00", {{"Chicken Shawarma", 15}}},
        ParseCase{
            "a decimal comma and a currency code after the price", "Burger 12,50 SAR", {{"Burger", 12.5}}},
        ParseCase{"the Arabic riyal abbreviation with its blank",
                  QString::fromUtf8("شاورما 18 س ر"),
                  {{kShawarma.toStdString(), 18}}},
        ParseCase{"the last number is the price", "2 x Pepsi 3", {{"2 x Pepsi", 3}}},
        ParseCase{"a heading line with a number waits as a name", "Total 45\n30", {{"Total 45", 30}}},
        ParseCase{"a thousands separator splits the number", "Platter 1,250", {{"Platter 1,", 250}}},
        ParseCase{"a digit run over five digits is no price", "Hotline 80012345", {}},
        ParseCase{"a one-letter name is no dish", "A 15", {}},
        ParseCase{"a one-letter line waits as a name", "A 15\n20", {{"A 15", 20}}},
        ParseCase{"Arabic-Indic digits are no price", QString::fromUtf8("شاي ١٥"), {}},
        ParseCase{"the same dish in another case is listed once", "Tea 5\ntea 5", {{"Tea", 5}}},
        ParseCase{"the same name at another price is another dish", "Tea 5\ntea 6", {{"Tea", 5}, {"tea", 6}}},
        ParseCase{"an empty text", "", {}}, ParseCase{"a text without prices", "Welcome\nOpen daily", {}},
        ParseCase{"a lone heading is never a pending name", "Price\n12", {}},
        ParseCase{"an empty line keeps the pending name", "Falafel Wrap\n\n   \n9", {{"Falafel Wrap", 9}}},
        ParseCase{"a later name line replaces the earlier one", "Soup\nSalad\n7", {{"Salad", 7}}},
        ParseCase{"a dish clears the pending name", "Soup\nTea 2\n7", {{"Tea", 2}}},
        ParseCase{"direction marks and wide blanks go",
                  QString::fromUtf8("\u200FKunafa\u00A0\u2003 22 \u202C"),
                  {{"Kunafa", 22}}},
        ParseCase{"separators at the ends of the name go", "Mandi Rice .... 35 | ", {{"Mandi Rice", 35}}},
        ParseCase{"dashes and colons before the price go", "Mutabbal \u2014 : 8", {{"Mutabbal", 8}}},
        ParseCase{"currency signs go", "Latte \u20AC 4.5", {{"Latte", 4.5}}},
        ParseCase{"currency codes in any case, anywhere", "usd Steak 40 aed", {{"Steak", 40}}},
        ParseCase{"a code inside a word stays", "SARDINES 9", {{"SARDINES", 9}}},
        ParseCase{"the largest price five digits hold", "Villa 99999.99", {{"Villa", 99999.99}}},
        ParseCase{"a heading word as the whole name is no dish", "Items 4\nTOTAL 9", {}},
        ParseCase{"a heading inside a longer name is fine", "Menu Special 11", {{"Menu Special", 11}}},
        ParseCase{"an Arabic heading is no dish", QString::fromUtf8("الإجمالي 45"), {}},
        ParseCase{"a price line with only a currency code takes the name", "Kabsa\nSAR 25", {{"Kabsa", 25}}},
        ParseCase{"a number line without a pending name is no dish", "12.50", {}},
        ParseCase{"a line of digits and symbols never waits as a name", "1-2\n5", {}}));

TEST(MenuTextArabic, TellsArabicLettersApart) {
  EXPECT_TRUE(catalog::hasArabic(QString::fromUtf8("Tea شاي")));
  EXPECT_TRUE(catalog::hasArabic(QString(QChar(0x06FF))));
  EXPECT_FALSE(catalog::hasArabic(QString(QChar(0x0700))));
  EXPECT_FALSE(catalog::hasArabic(QStringLiteral("Burger")));
}

}  // namespace
