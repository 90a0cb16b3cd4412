// The quotation's rules: items and their numbers, the amounts with their
// clamps, the record's keys in their order as stored, the customer a
// completion links (a walk-in name links and makes nobody), the product
// search and barcode lookup, and the A4 document as poppler reads it.

#include <app/quotations/quotation_pdf.h>
#include <app/quotations/quotation_record.h>
#include <app/quotations/quotation_texts.h>
#include <app/store/catalog_models.h>
#include <app/store/party_models.h>
#include <app/store/quotation.h>
#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/run_task.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace quotations;
using store::Record;
using store::RecordList;

// Walks the record with its own iterator, so the list shows the keys in the order the record holds
// them and nothing is sorted here. The tests compare the whole list at once, so a missing, extra
// or moved key fails in the same way.
QStringList keysOf(const Record& r) {
  QStringList out;
  for (auto it = r.begin(); it != r.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

// ---------------------------------------------------------------- items

TEST(QuotationItems, TheSameProductTwiceIsOneItemAndAddsToAChangedQuantity) {
  // Follows one list through four kinds of add: a repeat, a repeat after the quantity was typed
  // over, a product without an id and a product without a name. The sizes and indexes build on
  // each other, so the order of the adds matters.
  RecordList items;
  const Record tea = {
      {"id", "p1"}, {"name", "Tea"}, {"barcode", "6291"}, {"retailPrice", 4.5}, {"tax", "15"}};
  _addProduct(items, tea);
  _addProduct(items, tea);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(money(_number(items[0], "quantity")), "2.00");
  EXPECT_EQ(keysOf(items[0]),
            (QStringList{"productId", "name", "barcode", "quantity", "price", "tax", "note"}));
  // The product carries its tax as the text "15", and the item holds it as a number.
  EXPECT_EQ(items[0]["tax"], 15.0);
  // A repeated add raises the quantity by one from whatever it is at that moment: typed down to
  // 0.5, the next add gives 1.5, not 1, 2 or 3.
  ASSERT_TRUE(setItemNumber(items[0], ItemNumber::quantity, "0.5"));
  _addProduct(items, tea);
  EXPECT_DOUBLE_EQ(_number(items[0], "quantity"), 1.5);
  _addProduct(items, Record{{"name", "Loose sugar"}, {"price", 2}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["productId"], "Loose sugar") << "a product without an id is keyed by its name";
  EXPECT_EQ(items[1]["barcode"], "");
  // A numeric id is turned into text, so 7 is kept as "7". With no name in the record the item is
  // called "Product".
  _addProduct(items, Record{{"id", 7}});
  EXPECT_EQ(items[2]["productId"], "7");
  EXPECT_EQ(items[2]["name"], "Product");
}

// The retail price wins only when it reads as a number above zero. With "abc", 0 or -2 the plain
// price is used, which may itself be text as in "9.25", and a product with neither price is added
// at 0.
TEST(QuotationItems, TheUnitPriceIsTheRetailPriceAboveZeroElseThePrice) {
  struct Case {
    Record product;
    double price;
  };
  const Case cases[] = {{{{"id", "a"}, {"retailPrice", 12.5}, {"price", 10}}, 12.5},
                        {{{"id", "b"}, {"retailPrice", 0}, {"price", 10}}, 10},
                        {{{"id", "c"}, {"price", "9.25"}}, 9.25},
                        {{{"id", "d"}, {"retailPrice", "abc"}, {"price", 3}}, 3},
                        {{{"id", "e"}, {"retailPrice", -2}, {"price", 3}}, 3},
                        {{{"id", "f"}}, 0}};
  // Each case starts from an empty list, so the add appends and items[0] is sure to be the product
  // of that case.
  for (const Case& c : cases) {
    RecordList items;
    _addProduct(items, c.product);
    EXPECT_DOUBLE_EQ(_number(items[0], "price"), c.price) << c.product.dump();
  }
}

// The floors are 0.01 for a quantity and 0 for a price, both allowed themselves: 0.005 is above
// zero and still refused, while a price of 0 is taken. Text that is no finite number is refused
// for either, and blanks around a number do no harm.
TEST(QuotationItems, TypedQuantitiesAndPricesBelowTheirFloorsAreIgnored) {
  struct Case {
    ItemNumber which;
    const char* typed;
    bool stored;
  };
  const Case cases[] = {{ItemNumber::quantity, "0", false},   {ItemNumber::quantity, "0.005", false},
                        {ItemNumber::quantity, "0.01", true}, {ItemNumber::quantity, "abc", false},
                        {ItemNumber::quantity, "-1", false},  {ItemNumber::quantity, "3", true},
                        {ItemNumber::price, "-0.5", false},   {ItemNumber::price, "0", true},
                        {ItemNumber::price, "NaN", false},    {ItemNumber::price, "inf", false},
                        {ItemNumber::price, " 7.25 ", true}};
  for (const Case& c : cases) {
    // A fresh item with known values for each case, so that a refused entry can be seen to have
    // left the old 1.0 or 5.0 in place.
    Record item = {{"quantity", 1.0}, {"price", 5.0}};
    EXPECT_EQ(setItemNumber(item, c.which, c.typed), c.stored) << c.typed;
    const char* key = c.which == ItemNumber::quantity ? "quantity" : "price";
    if (!c.stored) {
      EXPECT_EQ(item[key], c.which == ItemNumber::quantity ? 1.0 : 5.0) << c.typed;
    }
  }
  // The edit field shows a stored double with its fraction part, so 1.0 reads "1.0" and not "1",
  // and a price stored as text appears as that text.
  EXPECT_EQ(editText(Record{{"quantity", 1.0}}, ItemNumber::quantity), "1.0");
  EXPECT_EQ(editText(Record{{"price", "12.5"}}, ItemNumber::price), "12.5");
}

// ---------------------------------------------------------------- amounts

TEST(QuotationAmounts, TheDiscountIsClampedToTheSubtotal) {
  // One line of 2 x 150 makes a subtotal of 300, the upper limit for the discount in the cases
  // that use it.
  const RecordList three = {Record{{"quantity", 2.0}, {"price", 150.0}}};
  const RecordList negative = {Record{{"quantity", 1.0}, {"price", -10.0}}};
  struct Case {
    RecordList items;
    const char* discount;
    double subtotal, shown, total;
  };
  // The discount is held between 0 and the subtotal: "500" against 300 becomes 300 and leaves 0 to
  // pay, and "-5" becomes 0. Text that is no finite number counts as 0. For the subtotal of -10
  // the upper limit lies below the lower one; the discount must then be 0, so the total stays -10.
  // A quantity of "x" makes its line worth 0.
  const Case cases[] = {{three, "500", 300, 300, 0},
                        {three, "-5", 300, 0, 300},
                        {three, "abc", 300, 0, 300},
                        {three, "12.5", 300, 12.5, 288},  // the bill rounds to a whole unit
                        {three, "NaN", 300, 0, 300},
                        {three, "inf", 300, 0, 300},
                        {{}, "5", 0, 0, 0},
                        {negative, "5", -10, 0, -10},
                        {{Record{{"quantity", "x"}, {"price", 4.0}}}, "0", 0, 0, 0}};
  for (const Case& c : cases) {
    const Amounts a = amountsOf(c.items, c.discount);
    EXPECT_DOUBLE_EQ(a.subtotal, c.subtotal) << c.discount;
    EXPECT_DOUBLE_EQ(a.discount, c.shown) << c.discount;
    EXPECT_DOUBLE_EQ(a.total, c.total) << c.discount;
  }
}

// With a product lookup the amounts include tax according to the product's tax type, which the
// items made here do not carry. An exclusive tax of 3 raises 100 to 103, while an inclusive tax of
// 15 is already within the price and leaves 100 as it is.
TEST(QuotationAmounts, TheTotalIsWhatTheCheckoutChargesForTheCartItLoads) {
  const Record exclusive = {{"id", "P-EX"}, {"barcode", "11"}, {"tax", 3}, {"taxType", "exclusive"}};
  const Record inclusive = {{"id", "P-IN"}, {"tax", 15}, {"taxType", "inclusive"}};
  const Record untyped = {{"id", "P-UN"}, {"tax", 15}};
  // Finds a product by id, or by barcode when the item has one. The test for an empty barcode
  // matters because items made without one carry "", which must not pair with a product that has
  // no barcode. The records are captured by reference and have to outlive the lookup.
  const pos::QuotationProductLookup productOf = [&](const QString& id,
                                                    const QString& barcode) -> std::optional<Record> {
    for (const Record& p : {exclusive, inclusive, untyped})
      if (store::text(p, "id") == id || (!barcode.isEmpty() && store::text(p, "barcode") == barcode))
        return p;
    return std::nullopt;
  };
  // The quantity is fixed at 1, so a line's amount is its price plus any tax on top.
  const auto item = [](const char* id, double price, const char* barcode = "") {
    return Record{{"productId", id}, {"barcode", barcode}, {"quantity", 1.0}, {"price", price}};
  };
  struct Case {
    const char* what;
    RecordList items;
    const char* discount;
    double subtotal, total;
  };
  // The item "gone" with barcode "11" is still matched to P-EX and taxed to 103; without a barcode
  // nothing is found and 100 stands. In the mixed case the lines give 103 + 50 = 153, and the
  // discount of 10 comes off after tax, leaving 143.
  const Case cases[] = {
      {"tax on top of an exclusive price", {item("P-EX", 100)}, "0", 103, 103},
      {"found by its barcode", {item("gone", 100, "11")}, "0", 103, 103},
      {"an inclusive price holds its tax", {item("P-IN", 100)}, "0", 100, 100},
      {"no tax type holds its tax", {item("P-UN", 100)}, "0", 100, 100},
      {"the discount is the bill's write-off", {item("P-EX", 100), item("P-IN", 50)}, "10", 153, 143},
      {"a product no longer sold counts as typed", {item("gone", 100)}, "0", 100, 100},
  };
  for (const Case& c : cases) {
    const Amounts a = amountsOf(c.items, c.discount, productOf);
    EXPECT_DOUBLE_EQ(a.subtotal, c.subtotal) << c.what;
    EXPECT_DOUBLE_EQ(a.total, c.total) << c.what;
  }
}

// ---------------------------------------------------------------- the record

class QuotationStore : public test_support::DataTest {};

// Takes one quotation through its whole life: draft, record, saved row, draft again and saved
// again. The second half needs the id, number and createdAt that the first half stored.
TEST_F(QuotationStore, ANewQuotationIsStoredWithItsKeysInOrder) {
  QuotationDraft d;
  d.customerName = "  Ali  ";
  d.customerPhone = " 0501 ";
  d.customerId = "c1";
  d.note = " deliver Sunday ";
  d.discountText = "10";
  _addProduct(d.items, Record{{"id", "p1"}, {"name", "Tea"}, {"price", 20}});
  _addProduct(d.items, Record{{"id", "p2"}, {"name", "Milk"}, {"price", 5}});
  // A fixed moment makes the number predictable, since it is built from the date and time down to
  // the second: 13:45:30 on 15 June 2024 gives QT-20240615-134530.
  const QDateTime at(QDate(2024, 6, 15), QTime(13, 45, 30));
  const Record data = _data(d, at);
  // A new draft has no id or createdAt yet, so neither key appears and the number comes first.
  EXPECT_EQ(keysOf(data), (QStringList{"number", "customerId", "customerName", "customerPhone", "note",
                                       "discount", "subtotal", "total", "items"}));
  EXPECT_EQ(data["number"], "QT-20240615-134530");
  const QString id = store::Quotation::save(data);
  EXPECT_TRUE(QRegularExpression("^Q-\\d{16}$").match(id).hasMatch()) << id.toStdString();
  const RecordList all = store::Quotation::getAll();
  ASSERT_EQ(all.size(), 1u);
  const Record& stored = all[0];
  // Saving adds id, createdAt and status behind the draft's own keys and leaves the order of those
  // as it was.
  EXPECT_EQ(keysOf(stored),
            (QStringList{"number", "customerId", "customerName", "customerPhone", "note", "discount",
                         "subtotal", "total", "items", "id", "createdAt", "status"}));
  EXPECT_EQ(stored["status"], "Completed");
  EXPECT_EQ(stored["customerName"], "Ali");
  EXPECT_EQ(stored["customerPhone"], "0501");
  EXPECT_EQ(stored["note"], "deliver Sunday");
  EXPECT_EQ(stored["customerId"], "c1");
  EXPECT_EQ(stored["items"][0]["productId"], "p1");
  EXPECT_EQ(stored["items"][1]["productId"], "p2");
  // The time is stored without a zone, with three or six digits after the seconds.
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")
                  .match(store::text(stored, "createdAt"))
                  .hasMatch())
      << stored["createdAt"];
  // Numbers carry a fraction part, as the readers expect.
  const std::string json = stored.dump();
  EXPECT_NE(json.find("\"discount\":10.0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"subtotal\":25.0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"quantity\":1.0"), std::string::npos) << json;

  // Reopened and completed again: the id, number and createdAt stay, and
  // they lead the keys.
  QuotationDraft again = QuotationDraft::of(stored);
  // The reopened draft takes its discount text from the stored number, so it reads "10.0" although
  // "10" was typed.
  EXPECT_EQ(again.discountText, "10.0");
  // The later time would give a different number if one were made anew. The checks below show that
  // the stored number is kept.
  const Record resaved = _data(again, at.addDays(3));
  EXPECT_EQ(keysOf(resaved),
            (QStringList{"id", "createdAt", "number", "customerId", "customerName", "customerPhone", "note",
                         "discount", "subtotal", "total", "items"}));
  // A record that already has an id replaces its row: the same id comes back and there is still
  // one quotation.
  EXPECT_EQ(store::Quotation::save(resaved), id);
  const RecordList after = store::Quotation::getAll();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["number"], "QT-20240615-134530");
  EXPECT_EQ(after[0]["createdAt"], stored["createdAt"]);
  // The id and createdAt now lead the record, yet status still ends up last.
  EXPECT_EQ(keysOf(after[0]).last(), "status");
}

TEST_F(QuotationStore, TheListReadsItsKeysNewestFirstAndARowIsReadWhole) {
  store::Quotation::save(Record{{"id", "Q-1"},
                                {"number", "QT-1"},
                                {"customerName", "Ali"},
                                {"total", "12.5"},
                                {"createdAt", "2024-01-01T09:00:00.000"},
                                {"items", Record::array({Record{{"name", "Tea"}}})}});
  // Saved second and dated later, this one has to come first in the list. It has no number and no
  // customer name, so it also shows that a sparse record is listed and not dropped.
  store::Quotation::save(Record{{"id", "Q-2"}, {"createdAt", "2024-02-01T09:00:00.000"}});
  const RecordList listed = store::Quotation::listed();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], "Q-2");
  EXPECT_TRUE(store::isNullOrMissing(listed[0], "number"));
  EXPECT_TRUE(store::isNullOrMissing(listed[0], "customerName"));
  EXPECT_EQ(listed[1]["number"], "QT-1");
  EXPECT_EQ(listed[1]["customerName"], "Ali");
  // The total was saved as the text "12.5" and must still read as a number.
  EXPECT_DOUBLE_EQ(_number(listed[1], "total"), 12.5);
  // The list leaves the items out, so code that needs them has to fetch the quotation by its id,
  // as done next.
  EXPECT_FALSE(listed[1].contains("items"));
  const auto whole = store::Quotation::get("Q-1");
  ASSERT_TRUE(whole);
  EXPECT_EQ((*whole)["items"][0]["name"], "Tea");
  EXPECT_FALSE(store::Quotation::get("Q-none"));
}

// A name of blanks counts as empty once trimmed. The record then gets the fixed walk-in name, and
// its customerId reads as null.
TEST(QuotationRecord, AnEmptyNameIsTheWalkInCustomerWithNoCustomerId) {
  QuotationDraft d;
  d.customerName = "   ";
  const Record data = _data(d, QDateTime::currentDateTime());
  EXPECT_EQ(data["customerName"], "Walk-in Customer");
  EXPECT_TRUE(data["customerId"].is_null());
  // The name is part of the stored record and not a label on the screen, so changing the language
  // must not change it.
  test_support::InLanguage arabic("ar");
  EXPECT_EQ(_data(d, QDateTime::currentDateTime())["customerName"], "Walk-in Customer")
      << "in English always";
}

// ---------------------------------------------------------------- customers

class QuotationCustomers : public test_support::DataTest {
 protected:
  // The table has to exist before the customer is added. The name has blanks around it on purpose,
  // so the tests that look for "ali khan" or "ALI KHAN" also cover trimming of the stored side.
  void SetUp() override {
    DataTest::SetUp();
    store::Customer::ensureTable();
    Record c = {{"id", "c1"}, {"name", " Ali Khan "}, {"phone", "0501"}};
    ASSERT_TRUE(store::Customer::add(c));
  }
  // Counts the rows afresh on each call, so a customer added in between shows up. It is signed so
  // that it compares with plain integer literals without a sign mismatch.
  std::int64_t customerCount() { return std::int64_t(store::Customer::getAll().size()); }
};

// The walk-in name is recognized whatever its case or outer blanks, and with a space in place of
// the hyphen. It wins over both a phone that belongs to a customer and a link already set, and the
// count stays at the one customer from SetUp.
TEST_F(QuotationCustomers, AWalkInNameLinksNobodyAndAddsNobody) {
  for (const char* name :
       {"", "   ", "Walk-in Customer", " walk-in customer ", "WALK-IN CUSTOMER", "Walk In Customer"}) {
    EXPECT_FALSE(_resolveCustomerForQuotation(name, "0501", std::nullopt)) << name;
    EXPECT_FALSE(_resolveCustomerForQuotation(name, "", QString("c1"))) << "the link drops: " << name;
  }
  EXPECT_EQ(customerCount(), 1);
}

TEST_F(QuotationCustomers, ANameAndPhoneLinkTheirCustomerAndAnotherPhoneAddsOne) {
  // Name and phone must both fit, after trimming and, for the name, without regard to case. This
  // finds the stored " Ali Khan " with 0501.
  EXPECT_EQ(_resolveCustomerForQuotation("ali khan", " 0501 ", std::nullopt), QString("c1"));
  EXPECT_EQ(customerCount(), 1);
  // No customer is called "Someone", so the answer comes from the link passed in and not from a
  // search.
  EXPECT_EQ(_resolveCustomerForQuotation("Someone", "", QString("c1")), QString("c1")) << "a link stays";
  // The same name with a phone nobody has is taken as another person. A new customer is stored
  // with the trimmed name and an empty address slot, and its id is returned.
  const std::optional<QString> fresh = _resolveCustomerForQuotation(" Ali Khan ", "0999", std::nullopt);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, "c1");
  const auto added = store::Customer::get(*fresh);
  ASSERT_TRUE(added);
  EXPECT_EQ(keysOf(*added), (QStringList{"name", "phone", "address", "id"}));
  EXPECT_EQ((*added)["name"], "Ali Khan");
  EXPECT_EQ((*added)["phone"], "0999");
  // The customer from SetUp and the one with 0999; the call for "Someone" added nobody.
  EXPECT_EQ(customerCount(), 2);
}

TEST_F(QuotationCustomers, TheListIsSortedAndTheDialogsMatchAsTheyShould) {
  // The phone is a number here, so the search further down has to read it as text to match it.
  Record b = {{"id", "c2"}, {"name", "bilal"}, {"phone", 555}};
  ASSERT_TRUE(store::Customer::add(b));
  Record z = {{"id", "c3"}, {"phone", "0777"}};
  ASSERT_TRUE(store::Customer::add(z));
  const RecordList list = loadSortedCustomers();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], "c3") << "a missing name sorts as empty";
  EXPECT_EQ(list[1]["id"], "c1") << "' Ali Khan' before 'bilal' by character codes";
  EXPECT_EQ(list[2]["id"], "c2");
  // Looking up by name trims and ignores case but needs the whole name, which is why "Ali" alone
  // finds nobody.
  ASSERT_TRUE(customerNamed(list, "ALI KHAN  "));
  EXPECT_EQ((*customerNamed(list, "ALI KHAN  "))["id"], "c1");
  EXPECT_FALSE(customerNamed(list, "Ali"));
  // One search text may run across name and phone: "bilal 5" fits the name bilal followed by the
  // phone 555.
  EXPECT_TRUE(customerMatches(list[2], " BILAL 5"));
  EXPECT_TRUE(customerMatches(list[0], "0777"));
  EXPECT_FALSE(customerMatches(list[1], "bilal"));
}

// ---------------------------------------------------------------- products

class QuotationProducts : public test_support::DataTest {};

// Outer blanks are dropped from both the submitted code and the stored one, and a numeric barcode
// is compared as text. After that the match is exact: "629" is only the start of 6291, and "ABC"
// differs from "abc" in case. A blank code finds nothing.
TEST_F(QuotationProducts, ASubmittedBarcodeMatchesTrimmedAndExactly) {
  store::Product::ensureTable();
  for (Record p : {Record{{"id", "p1"}, {"name", "Tea"}, {"barcode", " 6291 "}},
                   Record{{"id", "p2"}, {"name", "Milk"}, {"barcode", "abc"}},
                   Record{{"id", "p3"}, {"name", "Rice"}, {"barcode", 777}}})
    ASSERT_TRUE(store::Product::add(p));
  struct Case {
    const char* code;
    const char* id;  // none: nothing found
  };
  const Case cases[] = {{" 6291 ", "p1"}, {"6291", "p1"}, {"629", nullptr}, {"ABC", nullptr},
                        {"abc", "p2"},    {"777", "p3"},  {"   ", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    const std::optional<Record> found = productWithBarcode(c.code);
    if (!c.id) {
      EXPECT_FALSE(found) << c.code;
    } else {
      // Stops the test when nothing was found, since the next line reads the optional's value.
      ASSERT_TRUE(found) << c.code;
      EXPECT_EQ((*found)["id"], c.id) << c.code;
    }
  }
}

// The search reads the prepared keys and returns positions in the catalogue, not records, so the
// keys and the products must have the same length and order. Both are filled in one loop for that
// reason.
TEST(QuotationSearch, MatchesNameOrBarcodeInCatalogueOrderCutAtFifteen) {
  pos::SearchIndex index;
  auto products = std::make_shared<RecordList>();
  for (int i = 0; i < 20; ++i) {
    products->push_back(Record{{"id", i}});
    // Entries 0 to 15 are named "tea 0" to "tea 15" and the last four "milk"; the barcodes run
    // from "620" to "6219". The name keys are in lower case already, and " TEA " is expected to
    // match them.
    index.keys.push_back(
        {i < 16 ? QString("tea %1").arg(i) : QString("milk"), {}, QString("62%1").arg(i), {}});
  }
  index.products = products;
  EXPECT_EQ(searchProducts(index, " TEA ").size(), 15u) << "sixteen matches list fifteen";
  EXPECT_EQ(searchProducts(index, "tea").front(), 0u);
  EXPECT_TRUE(searchProducts(index, "  ").empty());
  // Entry 19 is found although it lies beyond position fifteen: the cut limits the number of
  // matches, not how far the catalogue is searched.
  EXPECT_EQ(searchProducts(index, "6219"), (std::vector<std::size_t>{19}));
  EXPECT_EQ(searchProducts(index, "milk").size(), 4u);
}

TEST(QuotationTexts, TheTableAndTheDirectionFollowTheLanguage) {
  struct Case {
    const char* code;
    const char* quotations;
    Qt::LayoutDirection direction;
    bool arabicPdf;
  };
  // Direction and document language are separate questions. Urdu reads right to left like Arabic,
  // yet of these languages only Arabic gets the Arabic document.
  const Case cases[] = {
      {"en", "Quotations", Qt::LeftToRight, false}, {"ar", "عروض الأسعار", Qt::RightToLeft, true},
      {"ur", "کوٹیشنز", Qt::RightToLeft, false},    {"fr", "Devis", Qt::LeftToRight, false},
      {"bn", "মূল্যপ্রস্তাব", Qt::LeftToRight, false},  {"tr", "Teklifler", Qt::LeftToRight, false}};
  for (const Case& c : cases) {
    test_support::InLanguage lang(c.code);
    EXPECT_EQ(_qt("Quotations"), QString::fromUtf8(c.quotations)) << c.code;
    EXPECT_EQ(_qtDirection(), c.direction) << c.code;
    EXPECT_EQ(_pdfInArabic(), c.arabicPdf) << c.code;
    // A text without an entry in the table comes back as it was given, whichever language is set.
    EXPECT_EQ(_qt("not a key"), "not a key");
  }
  EXPECT_EQ(_qt("Walk-in Customer", "de"), "Walk-in Customer") << "a language outside the six reads English";
  // The fallback currency ends in a blank, which separates it from the amount. A symbol from the
  // account is used as given, with no blank added.
  EXPECT_EQ(pageCurrency(Record::object()), "SAR ");
  EXPECT_EQ(pageCurrency(Record{{"currencySymbol", "₹"}}), "₹");
}

// ---------------------------------------------------------------- the document

class QuotationDocument : public test_support::DataTest {
 protected:
  // The stored amounts agree with the items: 2 x 50 + 10 = 110, less 10 is 100. The notes cover
  // text to be trimmed and one of nothing but blanks, and the last entry is a plain string that
  // the document has to get past.
  static Record quotation() {
    return Record{
        {"number", "QT-20240615-134530"},
        {"createdAt", "2024-06-15T13:45:30.123"},
        {"customerName", "Ali Khan"},
        {"customerPhone", "0501"},
        {"note", " Valid for 7 days "},
        {"discount", 10.0},
        {"subtotal", 110.0},
        {"total", 100.0},
        {"items",
         Record::array({Record{{"name", "Tea"}, {"quantity", 2.0}, {"price", 50.0}, {"note", " hot "}},
                        Record{{"name", "Milk"}, {"quantity", 1.0}, {"price", 10.0}, {"note", "   "}},
                        "not an item"})}};
  }
  // Writes the document and returns its text as pdftotext reads it.
  QString written(const Record& q, const Record& account, bool arabic, const QString& name,
                  QString* info = nullptr) {
    const QByteArray pdf = test_support::runTask(buildQuotationPdf(q, account, arabic));
    const QString dir = (test_support::testOutputDir() + QStringLiteral("/documents"));
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    QFile file(path);
    // This method returns a value, so the fatal ASSERT form cannot be used; a failed open is
    // recorded and the run goes on.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing flushes the bytes to disk before the outside tools open the same path.
    file.close();
    if (info) *info = test_support::runTool("pdfinfo", {path}).text();
    // The option -layout keeps the text of one row together as on the page, and the final dash
    // sends the result to standard output.
    return test_support::runTool("pdftotext", {"-layout", path, "-"}).text();
  }
};

TEST_F(QuotationDocument, TheEnglishDocumentPrintsItsPartsOnAnA4Page) {
  const Record account = {
      {"name", "Corner Shop"}, {"address", "King Road"}, {"taxNo", "300011"}, {"logo", "/no/such/logo.png"}};
  // Must exist before the document is built, so that it can catch a warning about the missing
  // logo.
  test_support::LogCapture log;
  QString info;
  const QString text = written(quotation(), account, false, "quotation_en.pdf", &info);
  // This is A4 in points: 210 mm / 25.4 x 72 = 595.28, and 297 mm gives 841.89.
  EXPECT_TRUE(info.contains("595.28 x 841.89 pts")) << info.toStdString();
  EXPECT_TRUE(info.contains("Pages:           1")) << info.toStdString();
  for (const char* part : {"Corner Shop",
                           "Address: King Road",
                           "VAT Number: 300011",
                           "QUOTATION",
                           "Quotation No.: QT-20240615-134530",
                           "Date: 15/06/2024",
                           "Customer: Ali Khan",
                           "Customer Phone: 0501",
                           "Item",
                           "Qty",
                           "Unit Price",
                           "Amount",
                           "Note: hot",
                           "100.00",
                           "Subtotal",
                           "Discount",
                           "Total",
                           "SAR 110.00",
                           "SAR 10.00",
                           "SAR 100.00",
                           "Note: Valid for 7 days",
                           "Quotation only. Not a tax invoice or proof of payment."})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
  // One is the Tea item's note and the other is the quotation's own; the Milk note holds only
  // blanks.
  EXPECT_EQ(text.count("Note:"), 2) << "a note of blanks prints no note line";
  EXPECT_FALSE(text.contains("Phone: ") && text.contains("Email")) << "only the lines that have a value";
  EXPECT_TRUE(log.startingWith("Quotation logo unavailable: ").empty())
      << "a logo file that is gone is no error";
}

// A name that is the text "null" and a company name of blanks both count as missing, so the
// heading falls back to the built-in name. Sixty items are too many for one page, and finding the
// last of them shows that the rows went on to the second page.
TEST_F(QuotationDocument, AnAccountWithoutNameKeysHeadsItOrbayRetailAndItemsFlowOn) {
  Record q = quotation();
  q["note"] = "   ";
  Record items = Record::array();
  for (int i = 0; i < 60; ++i)
    items.push_back(Record{{"name", "Item " + std::to_string(i)}, {"quantity", 1}, {"price", 1}});
  q["items"] = items;
  // Without this key the document has to take its date from the current day.
  q.erase("createdAt");
  QString info;
  const QString text =
      written(q, Record{{"name", "null"}, {"companyName", "  "}}, false, "quotation_long.pdf", &info);
  EXPECT_TRUE(text.startsWith("OrbayRetail") || text.contains("OrbayRetail")) << text.toStdString();
  EXPECT_TRUE(info.contains("Pages:           2")) << info.toStdString();
  EXPECT_TRUE(text.contains("Item 59"));
  EXPECT_TRUE(text.contains(QDate::currentDate().toString("dd/MM/yyyy"))) << "no createdAt: dated today";
  EXPECT_FALSE(text.contains("Note:")) << "a note of blanks prints no note line";
}

// Looks for the number and the date, which stay in Latin digits in the Arabic document too, and
// makes sure the English title is gone.
TEST_F(QuotationDocument, TheArabicDocumentAndTheJobNames) {
  const Record account = {{"name", "Corner Shop"}, {"arabicName", "متجر الزاوية"}, {"currencySymbol", "SAR"}};
  QString info;
  const QString text = written(quotation(), account, true, "quotation_ar.pdf", &info);
  EXPECT_TRUE(info.contains("595.28 x 841.89 pts")) << info.toStdString();
  EXPECT_TRUE(text.contains("QT-20240615-134530")) << text.toStdString();
  EXPECT_TRUE(text.contains("15/06/2024")) << text.toStdString();
  EXPECT_FALSE(text.contains("QUOTATION"));
  // The job name is the quotation's number with a suffix for the document's language. A record
  // without a number leaves just the suffix.
  EXPECT_EQ(quotationJobName(quotation(), true), "QT-20240615-134530-AR.pdf");
  EXPECT_EQ(quotationJobName(quotation(), false), "QT-20240615-134530-EN.pdf");
  EXPECT_EQ(quotationJobName(Record::object(), false), "-EN.pdf");
}

// The keys are tried in the order given. "NULL" in capitals and a value of blanks are passed over,
// so the third key answers with its trimmed text. If no key has a usable value the result is
// empty, and a number such as 501 is read as text.
TEST(QuotationCompany, TheFirstUsableValueOfTheKeys) {
  const Record account = {{"name", "NULL"}, {"companyName", "  "}, {"restaurantName", " Grill "}};
  EXPECT_EQ(_companyValue(account, {"name", "companyName", "restaurantName"}), "Grill");
  EXPECT_EQ(_companyValue(account, {"name", "companyName"}), "");
  EXPECT_EQ(_companyValue(Record{{"phone", 501}}, {"phone"}), "501");
}

}  // namespace
