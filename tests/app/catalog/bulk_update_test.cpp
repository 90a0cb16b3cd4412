// The bulk items update's rules: the checks in their order, the keys each
// change writes (and only those), the summary, and the card's rules.

#include <app/catalog/bulk_update.h>
#include <app/store/models.h>

#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using catalog::BulkChange;
using store::Product;
using store::Record;

// One change starts with several faults at once and is mended one field at a time. Each refusal
// then shows which check comes next: selection, toggles, rate, name, price, category. Swapping two
// checks in checkBulk changes one of the messages.
TEST(BulkCheck, RefusesInTheScreensOrder) {
  BulkChange none;
  EXPECT_EQ(catalog::checkBulk(0, none).message, QString(catalog::bulk_text::selectOne))
      << "nothing selected comes first, even with no toggle";
  EXPECT_EQ(catalog::checkBulk(1, none).message, QString(catalog::bulk_text::chooseField));
  BulkChange all;
  all.applyName = all.applyPrice = all.applyTax = all.moveCategory = true;
  // Just above the limit of 100, while the name, the price and the category are still empty, so
  // the rate is refused although the later checks would refuse too.
  all.newVat = "101";
  EXPECT_EQ(catalog::checkBulk(1, all).message, QString(catalog::bulk_text::badVat))
      << "the rate before the name";
  all.newVat = "5";
  EXPECT_EQ(catalog::checkBulk(1, all).message, QString(catalog::bulk_text::needName));
  all.newName = " Tea ";
  all.newPrice = "-1";
  EXPECT_EQ(catalog::checkBulk(1, all).message, QString(catalog::bulk_text::badPrice));
  all.newPrice = "0";
  EXPECT_EQ(catalog::checkBulk(1, all).message, QString(catalog::bulk_text::selectCategory));
  all.targetCategory = "c1";
  const auto ok = catalog::checkBulk(1, all);
  ASSERT_FALSE(ok.message);
  // One typed price fills three keys, and the name loses its outer blanks: " Tea " is stored as
  // "Tea". Numbers are written as numbers, not as the texts that were typed.
  EXPECT_EQ(ok.keys, (Record{{"name", "Tea"},
                             {"price", 0.0},
                             {"dineInPrice", 0.0},
                             {"retailPrice", 0.0},
                             {"category", "c1"},
                             {"tax", 5.0}}))
      << "the category's id is stored";
}

struct VatCase {
  const char* text;
  bool accepted;
};
class BulkVat : public ::testing::TestWithParam<VatCase> {};
// Only the tax toggle is set, so the rate alone decides whether there is a message. Blanks around
// the number are allowed, a decimal comma is not, and "inf" is refused although number parsers
// commonly take it.
TEST_P(BulkVat, BetweenZeroAndHundredIncluded) {
  BulkChange c;
  c.applyTax = true;
  c.newVat = GetParam().text;
  EXPECT_EQ(!catalog::checkBulk(2, c).message, GetParam().accepted) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Cases, BulkVat,
                         ::testing::Values(VatCase{"0", true}, VatCase{"100", true}, VatCase{" 7.5 ", true},
                                           VatCase{"100.5", false}, VatCase{"-1", false},
                                           VatCase{"abc", false}, VatCase{"", false}, VatCase{"1,5", false},
                                           VatCase{"inf", false}));

TEST(BulkConfirmation, NamesTheCountAndTheRate) {
  // Without a rate the text has no second line. With one, a whole number still shows a decimal, so
  // 15 reads "15.0%", and 0.1 gets no further digits.
  EXPECT_EQ(catalog::confirmationText(3, std::nullopt), "Update 3 selected item(s)?");
  EXPECT_EQ(catalog::confirmationText(2, 15.0), "Update 2 selected item(s)?\nVAT rate: 15.0%");
  EXPECT_EQ(catalog::confirmationText(1, 7.5), "Update 1 selected item(s)?\nVAT rate: 7.5%");
  EXPECT_EQ(catalog::shortDecimal(0.1), "0.1");
  EXPECT_EQ(catalog::shortDecimal(100), "100.0");
}

TEST(BulkSummary, NamesFailuresOnlyWhenThereAreSome) {
  EXPECT_EQ(catalog::bulkSummary({2, 0}), "Updated 2 item(s).");
  EXPECT_EQ(catalog::bulkSummary({2, 1}), "Updated 2 item(s); failed: 1.");
}

// Seven records leave three choices. A name may also come from the "category" key, as for Bakery.
// The blank name, the record without an id and the empty record drop out, and of the two "snacks"
// the first one's id, "s", stays.
TEST(BulkCategories, NamesShownIdsKeptDistinctSortedByLowerCase) {
  const store::RecordList cats = {Record{{"id", "s"}, {"name", "snacks"}},
                                  Record{{"id", "b"}, {"category", "Bakery"}},
                                  Record{{"id", "x"}, {"name", "  "}},
                                  Record{{"id", "d"}, {"name", "Drinks"}},
                                  Record{{"id", "s2"}, {"name", "snacks"}},
                                  Record{{"name", "No id"}},
                                  Record{}};
  const std::vector<catalog::CategoryChoice> choices = catalog::categoryChoices(cats);
  EXPECT_EQ(choices,
            (std::vector<catalog::CategoryChoice>{{"Bakery", "b"}, {"Drinks", "d"}, {"snacks", "s"}}));
}

TEST(BulkCategories, AProductsCategoryIsFoundByIdElseByTheNameOlderMovesStored) {
  // The third choice is named "d", which is also the id of Drinks. A stored "d" must give Drinks
  // and not the choice with id "x", which proves that ids are tried before names.
  const std::vector<catalog::CategoryChoice> choices = {{"Bakery", "b"}, {"Drinks", "d"}, {"d", "x"}};
  struct Case {
    const char* stored;
    const char* wantId;  // nullptr: no category
  };
  const Case cases[] = {{"d", "d"}, {"Drinks", "d"},   {"Bakery", "b"},
                        {"x", "x"}, {"gone", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    const auto choice = catalog::choiceFor(choices, c.stored);
    // Where no choice is expected, both sides become a null QString, so one comparison covers the
    // found and the unfound cases.
    EXPECT_EQ(choice ? choice->id : QString(), c.wantId ? QString(c.wantId) : QString())
        << c.stored << ": an id comes before a name";
    const Record product{{"name", "Tea"}, {"category", c.stored}};
    EXPECT_EQ(catalog::visibleIn(product, "", catalog::CategoryChoice{"Drinks", "d"}),
              c.wantId && QString(c.wantId) == "d")
        << c.stored;
    // The search ignores case, so "TE" finds Tea. Without a chosen category the product shows even
    // if its stored category matches no choice, as with "gone" and the empty text.
    EXPECT_TRUE(catalog::visibleIn(product, "TE", std::nullopt)) << "all categories";
  }
}

TEST(BulkCard, StartsWithPriceElseDineInElseZero) {
  EXPECT_EQ(catalog::startingPrice(Record{{"price", 5}, {"dineInPrice", 6}}), "5");
  EXPECT_EQ(catalog::startingPrice(Record{{"dineInPrice", 6.5}}), "6.5");
  EXPECT_EQ(catalog::startingPrice(Record::object()), "0");
  // oneItemKeys gives an empty optional when it refuses: here for an empty name, a price below
  // zero and an empty category, each with the other two values valid.
  EXPECT_FALSE(catalog::oneItemKeys("", "1", "A"));
  EXPECT_FALSE(catalog::oneItemKeys("Tea", "-1", "A"));
  EXPECT_FALSE(catalog::oneItemKeys("Tea", "1", ""));
  EXPECT_TRUE(catalog::oneItemKeys("Tea", "0", "A")) << "a price of 0 is accepted";
}

class BulkWrites : public test_support::DataTest {};

TEST_F(BulkWrites, WriteOnlyTheKeysSetOverWhatIsStoredNow) {
  ASSERT_TRUE(
      Product::add(Record{{"id", "a"}, {"name", "Tea"}, {"price", 5}, {"retailPrice", 5}, {"as", "dish"}}));
  // Changed by another screen after the bulk page loaded.
  ASSERT_TRUE(Product::patch("a", {{"price", 9}, {"quantity", 4}}));
  BulkChange c;
  c.applyTax = true;
  c.newVat = "15";
  const auto check = catalog::checkBulk(1, c);
  ASSERT_FALSE(check.message);
  // The keys come from the check and hold only "tax". The values of the second write, price 9 and
  // quantity 4, would be lost if the update stored a whole product as the page had loaded it.
  const auto out = catalog::applyBulk({"a"}, check.keys);
  EXPECT_EQ(out.updated, 1);
  const Record stored = *Product::get("a");
  EXPECT_EQ(stored["tax"], 15.0);
  EXPECT_EQ(stored["price"], 9) << "the price written meanwhile survives a tax-only update";
  EXPECT_EQ(stored["quantity"], 4);
  EXPECT_EQ(stored["name"], "Tea");
}

TEST_F(BulkWrites, ANewPriceReachesTheEditorsKey) {
  ASSERT_TRUE(Product::add(Record{{"id", "a"}, {"price", 5}, {"retailPrice", 5}}));
  BulkChange c;
  c.applyPrice = true;
  c.newPrice = "7.25";
  // The typed price goes out under "retailPrice" as well as "price" and "dineInPrice", so the 5
  // stored there before doesn't stay behind. Saving one item below follows the same rule and
  // replaces 7.25 with 3.
  catalog::applyBulk({"a"}, catalog::checkBulk(1, c).keys);
  const Record stored = *Product::get("a");
  EXPECT_EQ(stored["retailPrice"], 7.25);
  EXPECT_EQ(stored["dineInPrice"], 7.25);
  ASSERT_TRUE(catalog::saveOneItem("a", *catalog::oneItemKeys("Tea", "3", "X")));
  EXPECT_EQ((*Product::get("a"))["retailPrice"], 3.0);
}

TEST_F(BulkWrites, ARefusedProductCountsAsFailedAndTheOthersGoOn) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(Product::add(Record{{"id", id}, {"name", id}}));
  // The trigger makes SQLite abort the update of row b alone. With b between a and c, the test
  // shows that the loop continues after an error: a and c are updated, b and the unknown id "gone"
  // count as failed.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON products WHEN old.id = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'constraint failed'); END");
  });
  const auto out = catalog::applyBulk({"a", "b", "c", "gone"}, {{"tax", 5.0}});
  EXPECT_EQ(out.updated, 2);
  EXPECT_EQ(out.failed, 2) << "the refused one and the one deleted meanwhile";
  EXPECT_EQ((*Product::get("c"))["tax"], 5.0);
}

}  // namespace
