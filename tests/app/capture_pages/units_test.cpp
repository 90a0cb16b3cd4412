// The unit dictionary: its 43 units, the live filter and what the screen
// hands back.

#include <app/capture_pages/unit_dictionary.h>
#include <app/ui/theme.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using capture::Unit;
using capture::UnitDictionary;
using capture::UnitDictionaryScreen;

// Flattens the categories into one list of names, category by category and unit by unit. Comparing
// the result with a QStringList therefore checks the order of the units as well as which ones are
// there.
QStringList names(const QList<capture::UnitCategory>& categories) {
  QStringList out;
  for (const auto& c : categories)
    for (const Unit& u : c.units) out << u.name;
  return out;
}

TEST(UnitDictionaryData, OneCategoryWithTheFortyThreeUnitsInOrder) {
  const auto& all = UnitDictionary::categories();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].category, "All Units");
  EXPECT_EQ(all[0].color, ui::ColorStyle::primary) << "the category sign wears the primary colour";
  ASSERT_EQ(all[0].units.size(), 43);
  // Three fixed places pin the order without repeating the whole list: a unit put in before Pieces
  // moves it off index 16, and one added at the end displaces Others.
  EXPECT_EQ(all[0].units.first(), (Unit{"Bag", "BAG"}));
  EXPECT_EQ(all[0].units[16], (Unit{"Pieces", "PCS"}));
  EXPECT_EQ(all[0].units.last(), (Unit{"Others", "OTH"}));
  // A set drops repeats, so it reaches 43 only if no two units share a symbol.
  QSet<QString> symbols;
  for (const Unit& u : all[0].units) {
    EXPECT_EQ(u.symbol.size(), 3) << u.name.toStdString();
    symbols << u.symbol;
  }
  EXPECT_EQ(symbols.size(), 43);
}

struct FilterCase {
  const char* query;
  QStringList expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. A failing case then prints its query in quotes, which keeps the blank in " kg"
// visible.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.query << '"'; }

class UnitFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(UnitFilter, NameOrSymbolContainsTheQueryInAnyCase) {
  const FilterCase& c = GetParam();
  const auto shown = UnitDictionary::filter(UnitDictionary::categories(), QString::fromUtf8(c.query));
  EXPECT_EQ(names(shown), c.expected);
  // A category is shown only with units in it.
  EXPECT_EQ(shown.size(), c.expected.isEmpty() ? 0 : 1);
}

// Some rows can match only through the symbol: "pc" is nowhere in the name Pieces but is in PCS.
// Others match through the name, as "x" does in Box. The expected names stand in dictionary order,
// because the comparison is an ordered one.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitFilter,
    ::testing::Values(
        FilterCase{"kg", {"Kilo Grams"}},
        FilterCase{"GR", {"Great Gross", "Gross", "Ten Gross", "Gross Yards", "Grams", "Kilo Grams"}},
        FilterCase{"x", {"Box"}},
        FilterCase{
            "meter",
            {"Cubic Meter", "Cubic Centimeter", "Square Meters", "Kilo Meter", "Meters", "Centimeter"}},
        FilterCase{"pc", {"Pieces"}},
        FilterCase{" ",
                   {"Billions Of Units", "Great Gross", "Ten Gross", "Cubic Meter", "Cubic Centimeter",
                    "Kilo Liter", "US Gallons", "Square Feet", "Square Meters", "Square Yards", "Gross Yards",
                    "Kilo Meter", "Kilo Grams"}},
        // Used as typed: a blank before or after is part of the query.
        FilterCase{" kg", {}}, FilterCase{"kgs ", {}}, FilterCase{"zzz", {}}));

TEST(UnitFilter, EmptyQueryShowsEverything) {
  EXPECT_EQ(names(UnitDictionary::filter(UnitDictionary::categories(), "")).size(), 43);
}

// -------------------------------------------------------------------- screen

QList<QAbstractButton*> rows(UnitDictionaryScreen& s) { return s.findChildren<QAbstractButton*>("unitRow"); }

TEST(UnitDictionaryScreenTest, TypingFiltersAtOnceAndClearingBringsAllBack) {
  UnitDictionaryScreen screen;
  screen.resize(420, 800);
  screen.show();
  // findChildren also returns hidden widgets, so this count goes down only when a row leaves the
  // screen's object tree. The rows are looked up anew after each change, since a list fetched
  // earlier would not show it.
  EXPECT_EQ(rows(screen).size(), 43);
  EXPECT_FALSE(screen.clearButton()->isVisible());

  QTest::keyClicks(screen.searchField(), "GR");
  EXPECT_EQ(screen.query(), "GR");
  EXPECT_EQ(rows(screen).size(), 6);
  auto* count = screen.findChild<QLabel*>("unitCount");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->text(), "6 available units");
  EXPECT_TRUE(screen.clearButton()->isVisible());

  screen.setQuery("zzz");
  EXPECT_EQ(rows(screen).size(), 0);
  auto* none = screen.findChild<QLabel*>("noUnits");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), "No units found for \"zzz\"");

  QTest::mouseClick(screen.clearButton(), Qt::LeftButton);
  EXPECT_EQ(screen.query(), "");
  EXPECT_EQ(rows(screen).size(), 43);
  EXPECT_FALSE(screen.clearButton()->isVisible());
}

TEST(UnitDictionaryScreenTest, CardFoldsByATapOnItsHead) {
  UnitDictionaryScreen screen;
  screen.resize(420, 800);
  screen.show();
  auto* head = screen.findChild<QAbstractButton*>("categoryHead");
  ASSERT_TRUE(head);
  QTest::mouseClick(head, Qt::LeftButton);
  // The wait runs the event loop for up to a second, so the fold may be finished by a later event.
  // The direct call to toggleCategory below has no such wait: its rows must be back when it
  // returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen.isFolded("All Units"); }, 1000));
  EXPECT_EQ(rows(screen).size(), 0);
  screen.toggleCategory("All Units");
  EXPECT_EQ(rows(screen).size(), 43);
}

TEST(UnitDictionaryScreenTest, TapOnARowHandsBackThatUnitAndBackHandsBackNothing) {
  UnitDictionaryScreen screen;
  screen.resize(420, 800);
  screen.show();
  // The spy has to be connected before the click, as it records only the signals sent after that.
  QSignalSpy done(&screen, &UnitDictionaryScreen::finished);
  screen.setQuery("pc");
  ASSERT_EQ(rows(screen).size(), 1);
  QTest::mouseClick(rows(screen)[0], Qt::LeftButton);
  ASSERT_EQ(done.count(), 1);
  // The first index picks the emission, the second its argument. The unit travels in a QVariant,
  // and fromVariant gives an optional that is empty when the variant holds no unit.
  const auto unit = UnitDictionary::fromVariant(done[0][0]);
  ASSERT_TRUE(unit);
  EXPECT_EQ(*unit, (Unit{"Pieces", "PCS"}));
  EXPECT_EQ(UnitDictionary::toRecord(*unit).dump(), R"({"name":"Pieces","symbol":"PCS"})");

  UnitDictionaryScreen other;
  other.show();
  QSignalSpy none(&other, &UnitDictionaryScreen::finished);
  QTest::mouseClick(other.backButton(), Qt::LeftButton);
  ASSERT_EQ(none.count(), 1);
  // Going back also emits finished, exactly once, so a receiver can't take the signal itself for a
  // choice: it has to look at whether the variant holds a unit.
  EXPECT_FALSE(UnitDictionary::fromVariant(none[0][0]).has_value());
}

}  // namespace
