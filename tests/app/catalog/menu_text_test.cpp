// Reading dishes out of recognised menu text: the price is the last number
// of a line, a name line waits for its price line, headings and currency
// words are no part of a name, and a dish is listed once.

#include <app/catalog/menu_text.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Dishes = std::vector<std::pair<std::string, double>>;

Dishes parsed(const QString& text) {
  Dishes out;
  for (const catalog::Detected& d : catalog::parseMenuText(text))
    out.emplace_back(d.name.toStdString(), d.price);
  return out;
}

struct Case {
  const char* what;
  QString text;
  Dishes expected;
};

class MenuText : public ::testing::TestWithParam<Case> {};

TEST_P(MenuText, GivesTheDishesOfTheText) {
  const Case& c = GetParam();
  EXPECT_EQ(parsed(c.text), c.expected) << c.what;
}

const QString shawarma = QString::fromUtf8("شاورما");

INSTANTIATE_TEST_SUITE_P(
    Lines, MenuText,
    ::testing::Values(
        Case{"a name line takes the price line under it",
             "Chicken Shawarma\n15.00",
             {{"Chicken Shawarma", 15}}},
        Case{"carriage returns split lines too", "Chicken Shawarma\r15.00", {{"Chicken Shawarma", 15}}},
        Case{"a decimal comma and a currency code after the price", "Burger 12,50 SAR", {{"Burger", 12.5}}},
        Case{"the Arabic riyal abbreviation with its blank",
             QString::fromUtf8("شاورما 18 س ر"),
             {{shawarma.toStdString(), 18}}},
        Case{"the last number is the price", "2 x Pepsi 3", {{"2 x Pepsi", 3}}},
        Case{"a heading line with a number waits as a name", "Total 45\n30", {{"Total 45", 30}}},
        Case{"a thousands separator splits the number", "Platter 1,250", {{"Platter 1,", 250}}},
        Case{"a digit run over five digits is no price", "Hotline 80012345", {}},
        Case{"a one-letter name is no dish", "A 15", {}},
        Case{"a one-letter line waits as a name", "A 15\n20", {{"A 15", 20}}},
        Case{"Arabic-Indic digits are no price", QString::fromUtf8("شاي ١٥"), {}},
        Case{"the same dish in another case is listed once", "Tea 5\ntea 5", {{"Tea", 5}}},
        Case{"the same name at another price is another dish", "Tea 5\ntea 6", {{"Tea", 5}, {"tea", 6}}},
        Case{"an empty text", "", {}}, Case{"a text without prices", "Welcome\nOpen daily", {}},
        Case{"a lone heading is never a pending name", "Price\n12", {}},
        Case{"an empty line keeps the pending name", "Falafel Wrap\n\n   \n9", {{"Falafel Wrap", 9}}},
        Case{"a later name line replaces the earlier one", "Soup\nSalad\n7", {{"Salad", 7}}},
        Case{"a dish clears the pending name", "Soup\nTea 2\n7", {{"Tea", 2}}},
        Case{"direction marks and wide blanks go",
             QString::fromUtf8("\u200FKunafa\u00A0\u2003 22 \u202C"),
             {{"Kunafa", 22}}},
        Case{"separators at the ends of the name go", "Mandi Rice .... 35 | ", {{"Mandi Rice", 35}}},
        Case{"dashes and colons before the price go", "Mutabbal \u2014 : 8", {{"Mutabbal", 8}}},
        Case{"currency signs go", "Latte \u20AC 4.5", {{"Latte", 4.5}}},
        Case{"currency codes in any case, anywhere", "usd Steak 40 aed", {{"Steak", 40}}},
        Case{"a code inside a word stays", "SARDINES 9", {{"SARDINES", 9}}},
        Case{"the largest price five digits hold", "Villa 99999.99", {{"Villa", 99999.99}}},
        Case{"a heading word as the whole name is no dish", "Items 4\nTOTAL 9", {}},
        Case{"a heading inside a longer name is fine", "Menu Special 11", {{"Menu Special", 11}}},
        Case{"an Arabic heading is no dish", QString::fromUtf8("الإجمالي 45"), {}},
        Case{"a price line with only a currency code takes the name", "Kabsa\nSAR 25", {{"Kabsa", 25}}},
        Case{"a number line without a pending name is no dish", "12.50", {}},
        Case{"a line of digits and symbols never waits as a name", "1-2\n5", {}}));

TEST(MenuTextArabic, TellsArabicLettersApart) {
  EXPECT_TRUE(catalog::hasArabic(QString::fromUtf8("Tea شاي")));
  EXPECT_TRUE(catalog::hasArabic(QString(QChar(0x06FF))));
  EXPECT_FALSE(catalog::hasArabic(QString(QChar(0x0700))));
  EXPECT_FALSE(catalog::hasArabic(QStringLiteral("Burger")));
}

}  // namespace
