// The plain one-language invoice as an outsider reads it: the page size from
// pdfinfo, the Latin words and their places from pdftotext, the QR symbol
// scanned from a picture of the page. Arabic words do not come back reliably
// out of a PDF, so their order is read from the table as the page laid it
// out, and the Latin numbers of an Arabic page show which way it runs.

#include <tests/app/a4/a4_fixture.h>

#include <app/a4/a4_frame.h>
#include <app/a4/a4_invoice1_page.h>
#include <app/a4/a4_sales_invoice.h>
#include <app/ui/navigator.h>

#include <tests/support/qr_reader.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using a4_test::PdfFile;
using a4_test::Record;

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89. The
// word boxes use the same unit, with y growing downwards, so a greater top is further down the
// page.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;

// The smallest order the tests build on: a fixed id and time, with no lines unless a cart is
// given. Keys in `extra` are set last and so replace the defaults.
Record sale(Record cart = Record::object(), const Record& extra = Record::object()) {
  Record o{{"id", "INV-1"}, {"timestamp", 1'700'000'000'000'000LL}, {"cart", std::move(cart)}};
  for (const auto& [k, v] : extra.items()) o[k] = v;
  return o;
}

// The cart has to be a map from some key to a line; the key "a" itself has no meaning.
Record oneLine(Record line) {
  Record cart = Record::object();
  cart["a"] = std::move(line);
  return cart;
}

// An account in riyals: the Arabic symbol prints as "SAR".
Record riyalShop() {
  // Holds a valid VAT number, so the QR is the tax one unless a test changes it. There is no
  // licence, logo or terms, so a test that needs one adds it and sees only its own effect.
  return Record{{"name", "Corner Shop"},
                {"currencySymbol", "ر.س"},
                {"address", "King Road 1"},
                {"phone", "0111111111"},
                {"taxNo", "300000000000003"}};
}

// The page object itself, for what it laid out.
std::vector<QStringList> tableOf(const Record& account, const Record& order, bool isArabic) {
  // Lays the page out directly, without going through makeDocument, and passes no logo. Row 0 of
  // the result is the heading, and the cells of a row stand from left to right as on the page.
  const printing::PdfFontPair fonts = test_support::runTask(a4::invoiceFont());
  a4::Invoice1Page page(fonts, std::nullopt, account, order, isArabic);
  int pages = 0;
  // build() does the layout, so it has to run before tableCells() is asked. The PDF it returns is
  // only checked for being there.
  EXPECT_FALSE(page.build(&pages).isEmpty());
  return page.tableCells();
}

// The -layout lines of the text, blanks folded.
QStringList linesOf(const QString& text) {
  // -layout pads the columns with runs of blanks whose length depends on the fonts. Folding them
  // gives lines that can be compared whole, such as "Tea 2.00 SAR 12.50 SAR 25.00".
  QStringList out;
  for (const QString& l : text.split('\n'))
    if (!l.simplified().isEmpty()) out << l.simplified();
  return out;
}

// "label=amount" for every line that is one of `labels` and an amount in SAR.
QStringList moneyRows(const PdfFile& pdf, const QString& labels) {
  // `labels` goes into the pattern as alternatives, "Cash|Card", so a special character in it
  // would act as one. The anchors demand the whole line: "Rounding SAR -0.40" gives
  // "Rounding=-0.40", while "Tax Invoice QR" is not taken for a Tax row.
  const QRegularExpression row(QStringLiteral("^(%1) SAR (-?[0-9.]+)$").arg(labels));
  QStringList out;
  for (const QString& l : linesOf(pdf.text())) {
    const auto m = row.match(l);
    if (m.hasMatch()) out << m.captured(1) + "=" + m.captured(2);
  }
  return out;
}

// Where a word stands on the page (its first occurrence); a word that is not
// there fails the test. Words with "ff" or "fi" come out as ligatures.
QRectF boxOf(const PdfFile& pdf, const QString& word) {
  const auto found = pdf.wordsOf(word);
  if (found.empty()) {
    // ADD_FAILURE marks the test as failed but lets it go on, so a box has to be returned. This
    // one lies far off the page and cannot pass for a real place.
    ADD_FAILURE() << "no word " << word.toStdString();
    return QRectF(-1000, -1000, 0, 0);
  }
  return found.front().box;
}
// Used mostly as a difference between two documents: a block that is added or left out above a
// word moves its top by the height of that block.
double topOf(const PdfFile& pdf, const QString& word) { return boxOf(pdf, word).top(); }
// Centres rather than edges are compared, since words of different widths may share a column or a
// middle line.
double centreOf(const PdfFile& pdf, const QString& word) { return boxOf(pdf, word).center().x(); }

// ---- item rows

TEST(A4Invoice1Lines, ShowQuantityTimesUnitPriceAfterTheCurrency) {
  struct Case {
    const char* what;
    Record line;
    QStringList cells;
  };
  // The unit price is the first usable one of price, retailPrice and dineInPrice, and the amount
  // is quantity times that price, whatever total is stored: 3 x 2 gives 6.00 although the line
  // holds 99. For Gum, 0.125 is an exact half, so the quantity and the amount both print as 0.13.
  const Case cases[] = {
      {"price stored as text",
       {{"name", "Tea"}, {"quantity", 2}, {"price", "12.5"}},
       {"Tea", "2.00", "SAR 12.50", "SAR 25.00"}},
      {"null price falls to the retail price",
       {{"name", "Tea"}, {"quantity", 1.5}, {"price", nullptr}, {"retailPrice", 4}},
       {"Tea", "1.50", "SAR 4.00", "SAR 6.00"}},
      {"dine-in price last; tax, discounts and stored totals not shown",
       {{"productName", "Rice"},
        {"quantity", "3"},
        {"dineInPrice", 2},
        {"tax", 15},
        {"taxType", "exclusive"},
        {"retailDiscount", 1},
        {"total", 99}},
       {"Rice", "3.00", "SAR 2.00", "SAR 6.00"}},
      {"unreadable numbers are 0",
       {{"name", "X"}, {"quantity", "two"}, {"price", "abc"}},
       {"X", "0.00", "SAR 0.00", "SAR 0.00"}},
      {"half a cent rounds away from zero",
       {{"name", "Gum"}, {"quantity", 0.125}, {"price", 1}},
       {"Gum", "0.13", "SAR 1.00", "SAR 0.13"}},
      {"the note under the name",
       {{"name", "Tea"}, {"quantity", 1}, {"price", 1}, {"note", " No sugar "}},
       {"Tea\nNote: No sugar", "1.00", "SAR 1.00", "SAR 1.00"}},
      {"item note when there is no note",
       {{"name", "Tea"}, {"quantity", 1}, {"price", 1}, {"note", "null"}, {"itemNote", "Hot"}},
       {"Tea\nNote: Hot", "1.00", "SAR 1.00", "SAR 1.00"}},
  };
  for (const Case& c : cases) {
    const auto table = tableOf(riyalShop(), sale(oneLine(c.line)), false);
    // The heading and one line. It is an ASSERT because the rows are read by index next.
    ASSERT_EQ(table.size(), 2u) << c.what;
    EXPECT_EQ(table[0], (QStringList{"Product", "Qty", "Unit Price", "Amount"})) << c.what;
    EXPECT_EQ(table[1], c.cells) << c.what;
  }

  // As printed: the three numbers on one line of the page.
  const PdfFile pdf(
      a4_test::invoice1(riyalShop(), sale(oneLine({{"name", "Tea"}, {"quantity", 2}, {"price", "12.5"}})))
          .pdf);
  const QStringList lines = linesOf(pdf.text());
  EXPECT_TRUE(lines.contains("Tea 2.00 SAR 12.50 SAR 25.00")) << pdf.text().toStdString();
}

TEST(A4Invoice1Lines, AmountsStandBareWithoutACurrency) {
  Record account = riyalShop();
  // Without a symbol the amount must start with its digits: no currency and no blank left in
  // front.
  account["currencySymbol"] = "";
  const auto table = tableOf(account, sale(oneLine({{"name", "Tea"}, {"quantity", 2}, {"price", 3}})), false);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1], (QStringList{"Tea", "2.00", "3.00", "6.00"}));
}

TEST(A4Invoice1Lines, OnlyMapsInAMapCartAreLines) {
  // The two entries that are not maps stand between two real lines, so the test shows that they
  // are passed over and do not end the list.
  Record mixed = Record::object();
  mixed["a"] = Record{{"name", "Tea"}, {"quantity", 1}, {"price", 1}};
  mixed["b"] = "not a line";
  mixed["c"] = 5;
  mixed["d"] = Record{{"name", "Milk"}, {"quantity", 1}, {"price", 2}};
  const auto table = tableOf(riyalShop(), sale(mixed), false);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].front(), "Tea");
  EXPECT_EQ(table[2].front(), "Milk");

  // An array, a text and null: none of them is a map, so the table keeps its heading and nothing
  // else, and the page is still built.
  for (const Record& cart : {Record::array({Record{{"name", "Tea"}}}), Record("x"), Record()}) {
    const auto headingOnly = tableOf(riyalShop(), sale(cart), false);
    EXPECT_EQ(headingOnly.size(), 1u) << cart.dump();
  }
}

// ---- company

TEST(A4Invoice1Company, NameFollowsTheLanguageAndFallsBackToOrbayRetail) {
  struct Case {
    Record account;
    bool isArabic;
    const char* shown;
  };
  // A blank arabicName falls back to name, and nameAr is read as well as arabicName. The names
  // meant for the Arabic page are in Latin letters here, so that they can be found in the
  // extracted text.
  const Case cases[] = {
      {Record::object(), false, "OrbayRetail"},
      {{{"companyName", "Bazaar"}}, true, "OrbayRetail"},  // the Arabic list does not read companyName
      {{{"companyName", "Bazaar"}}, false, "Bazaar"},
      {{{"name", "NULL"}, {"companyName", "Bazaar"}}, false, "Bazaar"},
      {{{"restaurantName", "Diner"}}, false, "Diner"},
      {{{"name", "Latin"}, {"nameAr", "Souq"}}, true, "Souq"},
      {{{"name", "Latin"}, {"arabicName", " "}}, true, "Latin"},
      {{{"name", "Latin"}, {"arabicName", "Souq"}}, false, "Latin"},
  };
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice1(c.account, sale(), c.isArabic).pdf);
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(c.shown)) << c.account.dump() << " " << c.isArabic;
    // Every other candidate must be absent, so a page that printed two names, or a fallback beside
    // the real one, fails.
    for (const char* other : {"OrbayRetail", "Bazaar", "Diner", "Souq", "Latin"})
      if (QString(other) != c.shown) {
        EXPECT_FALSE(text.contains(other)) << other << " in " << c.account.dump();
      }
  }
}

TEST(A4Invoice1Company, LinesListWhatIsSetInOrder) {
  // Each detail but the email is stored under a second spelling of its key, such as companyAddress
  // for address or mobile for phone, so the test covers the lookup as well as the order.
  const Record account{
      {"name", "Corner Shop"},           {"companyAddress", "King Road 1"}, {"mobile", "0500"},
      {"email", "a@b.example"},          {"webSite", "b.example"},          {"vatNumber", "311"},
      {"commercialRegistration", "1010"}};
  const QStringList lines = linesOf(PdfFile(a4_test::invoice1(account, sale()).pdf).text());
  const QStringList expected{"Address: King Road 1", "Phone: 0500",  "Email: a@b.example",
                             "Website: b.example",   "VAT No.: 311", "CR No.: 1010"};
  qsizetype at = lines.indexOf("Corner Shop");
  // indexOf gives -1 for a missing name, and the loop would then compare from the top of the page.
  ASSERT_GE(at, 0);
  for (const QString& e : expected) {
    // The details must follow the name directly, one line each. value() gives an empty text past
    // the end, so a short page fails the comparison and does not read out of range.
    EXPECT_EQ(lines.value(++at), e);
  }

  const PdfFile bare(
      a4_test::invoice1(Record{{"name", "Corner Shop"}, {"email", "a@b.example"}}, sale()).pdf);
  const QString text = bare.text();
  EXPECT_TRUE(text.contains("Email: a@b.example"));
  // A detail that is not set takes its label with it.
  for (const char* absent : {"Address:", "Phone:", "Website:", "VAT No.:", "CR No.:"})
    EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST(A4Invoice1Company, LicenceIsCentredInItsDirectionAndTakesNoRoomWhenAbsent) {
  Record account = riyalShop();
  // The invoice number stands below the licence, so its height without one is the baseline.
  const double without = topOf(PdfFile(a4_test::invoice1(account, sale()).pdf), "INV-1");
  account["licenseNumber"] = "LIC-7788";
  const PdfFile latin(a4_test::invoice1(account, sale()).pdf);
  // The licence moves everything below it down by 22 points, and without one that room is not kept
  // free.
  EXPECT_NEAR(topOf(latin, "INV-1") - without, 22, 0.5);
  // A single Latin word is its own line, so its centre must fall on the middle of the page,
  // 297.64.
  EXPECT_NEAR(centreOf(latin, "LIC-7788"), kPageWidth / 2, 1);

  // Right to left: the number stands at the left of the Arabic word.
  account.erase("licenseNumber");
  // The other key for the licence, now the only one set. The direction follows the licence text
  // and not the language of the page, hence the same expectation in both.
  account["tradeLicenseNumber"] = "رخصة 7788";
  for (bool isArabic : {false, true}) {
    const PdfFile arabic(a4_test::invoice1(account, sale(), isArabic).pdf);
    // The line is centred as a whole, so the number alone lies off the middle: its centre must
    // fall between 152.64 and 287.64.
    EXPECT_LT(centreOf(arabic, "7788"), kPageWidth / 2 - 10) << isArabic;
    EXPECT_GT(centreOf(arabic, "7788"), kPageWidth / 2 - 145) << isArabic;
  }
}

// ---- invoice and customer lines

TEST(A4Invoice1Customer, RowsShowWhatTheOrderHolds) {
  struct Case {
    const char* what;
    Record extra;
    int rows;
  };
  // `rows` counts the lines of the customer block. The Customer line is there even without a name,
  // so the least is 1. An Arabic name gets a line of its own unless it equals the name, and one
  // given alone comes below an empty Customer line.
  const Case cases[] = {
      {"no customer at all", Record::object(), 1},
      {"a name", {{"customerName", "Ahmed"}}, 1},
      {"an Arabic name equal to the name", {{"customerName", "Ahmed"}, {"customerArabicName", "Ahmed"}}, 1},
      {"an Arabic name of its own", {{"customerName", "Ahmed"}, {"customerArabicName", "أحمد"}}, 2},
      {"an Arabic name alone", {{"customerArabicName", "أحمد"}}, 2},
      {"phone and address",
       {{"customerName", "Ahmed"}, {"customerPhone", "0501"}, {"customerAddress", "Olaya"}},
       3},
      {"everything",
       {{"customerName", "Ahmed"},
        {"customerArabicName", "أحمد"},
        {"customerPhone", "0501"},
        {"customerAddress", "Olaya"}},
       4},
  };
  // The table heading stands right below the block, so its height on the page tells how many rows
  // are above it. The Arabic row could not be counted reliably from the text.
  const double base = topOf(PdfFile(a4_test::invoice1(riyalShop(), sale()).pdf), "Product");
  const double twoRows =
      topOf(PdfFile(a4_test::invoice1(riyalShop(), sale(Record::object(), {{"customerPhone", "0501"}})).pdf),
            "Product");
  // The height of one row is measured by adding a phone to the order, so the test does not depend
  // on the font or the spacing.
  const double row = twoRows - base;
  // With a height near 0 each case would expect the same place and the row counts would prove
  // nothing.
  ASSERT_GT(row, 8);
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice1(riyalShop(), sale(Record::object(), c.extra)).pdf);
    // The baseline already holds one row: four rows put the heading three row heights lower.
    EXPECT_NEAR(topOf(pdf, "Product") - base, (c.rows - 1) * row, 0.5) << c.what;
    EXPECT_TRUE(
        linesOf(pdf.text())
            .contains(c.extra.contains("customerName") ? QString("Customer: Ahmed") : QString("Customer:")))
        << c.what;
  }

  // Index 5 is the case "phone and address"; a case added before it shifts the index.
  const PdfFile pdf(a4_test::invoice1(riyalShop(), sale(Record::object(), cases[5].extra)).pdf);
  const QStringList lines = linesOf(pdf.text());
  EXPECT_TRUE(lines.contains("Phone: 0501"));
  EXPECT_TRUE(lines.contains("Address: Olaya"));
  EXPECT_TRUE(lines.contains("Invoice No.: INV-1"));
}

TEST(A4Invoice1Customer, DatesReadEveryNumberAsMicroseconds) {
  // The expected dates are worked out in the zone of the process, as the page does it, so the test
  // holds in any zone without setting one.
  const auto local = [](qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).toString("dd/MM/yyyy");
  };
  const QString today = QDateTime::currentDateTime().toString("dd/MM/yyyy");
  struct Case {
    Record timestamp;
    QString shown;
  };
  // No guess at the scale is made here, unlike in the QR time: 1,700,000,000,000 is divided by
  // 1000 to milliseconds and lands in January 1970. Only numbers count, whole or floating; text,
  // even a readable date, and null or an object give today's date.
  const Case cases[] = {
      {1'700'000'000'000'000LL, local(1'700'000'000'000LL)},
      {1.7e15, local(1'700'000'000'000LL)},
      {1'700'000'000'000LL, local(1'700'000'000LL)},  // milliseconds elsewhere: January 1970 here
      {1'700'000'000LL, local(1'700'000LL)},
      {-1, local(-1)},
      {"2024-01-05T10:00:00", today},
      {"1700000000000000", today},
      {Record(), today},
      {Record::object(), today},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a4::A4SalesInvoice::dateText(c.timestamp), c.shown) << c.timestamp.dump();

  const PdfFile pdf(a4_test::invoice1(riyalShop(), sale()).pdf);
  EXPECT_TRUE(linesOf(pdf.text()).contains("Date: " + local(1'700'000'000'000LL)));
}

// ---- totals and payment

TEST(A4Invoice1Totals, RowsLeftOutWhenZero) {
  struct Case {
    const char* what;
    Record extra;
    QStringList rows;
  };
  // Taxable, Tax and Grand Total stay even at 0; the other three rows go when their value is 0, be
  // it stored as a number or as text. writeOffAmount prints as Discount and roundOff as Rounding.
  // The grand total is the stored finalTotal, not a sum: the last case prints 3.00 over two zeros.
  const Case cases[] = {
      {"zero service, write-off and rounding",
       {{"taxableTotal", 100},
        {"taxTotal", 15},
        {"serviceCharge", 0},
        {"writeOffAmount", "0"},
        {"finalTotal", 115}},
       {"Taxable=100.00", "Tax=15.00", "Grand Total=115.00"}},
      {"every row, a negative rounding with its minus",
       {{"taxableTotal", "100"},
        {"taxTotal", 15},
        {"serviceCharge", 5},
        {"writeOffAmount", "2.5"},
        {"roundOff", -0.4},
        {"finalTotal", 117.1}},
       {"Taxable=100.00", "Tax=15.00", "Service Charge=5.00", "Discount=2.50", "Rounding=-0.40",
        "Grand Total=117.10"}},
      {"nothing stored: the three rows at 0",
       Record::object(),
       {"Taxable=0.00", "Tax=0.00", "Grand Total=0.00"}},
      {"an unreadable rounding is 0",
       {{"roundOff", "abc"}, {"finalTotal", 3}},
       {"Taxable=0.00", "Tax=0.00", "Grand Total=3.00"}},
  };
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice1(riyalShop(), sale(Record::object(), c.extra)).pdf);
    // The carts are empty, so no item line can add an amount. Comparing the whole list checks the
    // order and the absence of rows too.
    EXPECT_EQ(moneyRows(pdf, "Taxable|Tax|Service Charge|Discount|Rounding|Grand Total"), c.rows) << c.what;
  }
}

TEST(A4Invoice1Totals, SplitPartsOnlyForASplitPaymentAndAbove0) {
  struct Case {
    Record extra;
    QStringList rows;
  };
  // "Split" and "MIXED" both mean a split payment, in any case of letters. A part shows only when
  // it is above 0, so 0, -5 and the unreadable "x" give no row, and with "Cash" the parts are
  // ignored although they are set. upiAmount prints as Transfer.
  const Case cases[] = {
      {{{"paymentMethod", "Split"}, {"cashAmount", 50}, {"cardAmount", "60"}}, {"Cash=50.00", "Card=60.00"}},
      {{{"paymentMethod", "Cash"}, {"cashAmount", 50}, {"cardAmount", 60}}, {}},
      {{{"paymentMethod", "MIXED"}, {"cashAmount", 0}, {"upiAmount", 10}, {"creditAmount", 5}},
       {"Transfer=10.00", "Credit=5.00"}},
      {{{"paymentMethod", "split"}, {"cardAmount", -5}, {"cashAmount", "x"}}, {}},
  };
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice1(riyalShop(), sale(Record::object(), c.extra)).pdf);
    EXPECT_EQ(moneyRows(pdf, "Cash|Card|Transfer|Credit"), c.rows) << c.extra.dump();
    // The method is printed as it was stored: the comparison that ignores case does not change
    // "MIXED" on the page.
    EXPECT_TRUE(linesOf(pdf.text())
                    .contains("Payment Method: " +
                              QString::fromStdString(c.extra["paymentMethod"].get<std::string>())));
  }
  const PdfFile none(a4_test::invoice1(riyalShop(), sale()).pdf);
  EXPECT_TRUE(linesOf(none.text()).contains("Payment Method:")) << "shown also without a method";
}

TEST(A4Invoice1Totals, BillNoteOnlyWhenSet) {
  const PdfFile with(
      a4_test::invoice1(riyalShop(), sale(Record::object(), {{"billNote", "Deliver after 5 pm"}})).pdf);
  EXPECT_TRUE(linesOf(with.text()).contains("Note: Deliver after 5 pm"));
  // The text "null" counts as no note. The cart is empty, so no item note could bring in a "Note:"
  // of its own.
  const PdfFile without(a4_test::invoice1(riyalShop(), sale(Record::object(), {{"billNote", "null"}})).pdf);
  EXPECT_FALSE(without.text().contains("Note:"));
}

// ---- the Arabic page

TEST(A4Invoice1Arabic, ColumnsRunFromAmountToNameAndThePageRunsRightToLeft) {
  // Names are Latin so that they can be found on the Arabic page too. 2 x 12.5 gives 25, the same
  // as the final total, so "25.00" stands twice on the page.
  const Record order =
      sale(oneLine({{"name", "Mocha"}, {"quantity", 2}, {"price", "12.5"}, {"note", "Hot"}}),
           {{"taxableTotal", 21.74}, {"taxTotal", 3.26}, {"finalTotal", 25}, {"customerName", "Ahmed"}});
  const auto arabic = tableOf(riyalShop(), order, true);
  ASSERT_EQ(arabic.size(), 2u);
  EXPECT_EQ(arabic[0], (QStringList{"المبلغ", "السعر", "الكمية", "المنتج"}));
  // The cells are the English ones in reverse order. The texts inside them stay as they are, apart
  // from the label of the note.
  EXPECT_EQ(arabic[1], (QStringList{"SAR 25.00", "SAR 12.50", "2.00", "Mocha\nملاحظة: Hot"}));
  const auto english = tableOf(riyalShop(), order, false);
  ASSERT_EQ(english.size(), 2u);
  EXPECT_EQ(english[1], (QStringList{"Mocha\nNote: Hot", "2.00", "SAR 12.50", "SAR 25.00"}));

  // On the page: amount left of the price, left of the quantity, left of the name.
  const PdfFile ar(a4_test::invoice1(riyalShop(), order, true).pdf);
  const PdfFile en(a4_test::invoice1(riyalShop(), order, false).pdf);
  EXPECT_LT(centreOf(ar, "12.50"), centreOf(ar, "2.00"));
  EXPECT_LT(centreOf(ar, "2.00"), centreOf(ar, "Mocha"));
  EXPECT_GT(centreOf(en, "12.50"), centreOf(en, "2.00"));
  EXPECT_GT(centreOf(en, "2.00"), centreOf(en, "Mocha"));
  const auto amounts = ar.wordsOf("25.00");  // the line amount and the grand total
  // Both must be there before their places are compared: with none found, the loop below would
  // pass without checking anything.
  ASSERT_EQ(amounts.size(), 2u);
  // The right edge is tested, so neither amount may reach the middle of the price even with its
  // last digit.
  for (const auto& w : amounts) EXPECT_LT(w.box.right(), centreOf(ar, "12.50"));

  // The rest of the page mirrors: the invoice number and the customer at the
  // right, the totals at the left.
  EXPECT_GT(centreOf(ar, "INV-1"), kPageWidth / 2);
  EXPECT_LT(centreOf(en, "INV-1"), kPageWidth / 2);
  EXPECT_GT(centreOf(ar, "Ahmed"), kPageWidth / 2);
  // The totals keep to a strip 250 points wide inside the 20 point margin: left of 270 on the
  // Arabic page, right of 325.28 on the English one.
  EXPECT_LT(centreOf(ar, "21.74"), 20 + 250);
  EXPECT_GT(centreOf(en, "21.74"), kPageWidth - 20 - 250);
  // The Arabic labels cannot be looked for reliably, so the test asks that the English ones are
  // gone.
  EXPECT_FALSE(ar.text().contains("Grand Total"));
  EXPECT_FALSE(ar.text().contains("Product"));
}

// ---- the document

TEST(A4Invoice1Document, IsOneA4PageWithItsTitleAndFileName) {
  for (bool isArabic : {false, true}) {
    const a4::A4Document named = a4_test::invoice1(riyalShop(), sale(), isArabic);
    // The title and the file name do not change with the language.
    EXPECT_EQ(named.title, "A4 Invoice 1 Preview");
    EXPECT_EQ(named.fileName, "Invoice_INV-1.pdf");
    EXPECT_EQ(named.pages, 1);
    const PdfFile pdf(named.pdf);
    // Read from the finished file by pdfinfo, so it is the size that a viewer or a printer is
    // given.
    EXPECT_TRUE(pdf.info().contains("595.28 x 841.89 pts")) << pdf.info().toStdString();
    Record unnamed = sale();
    // A blank id gives no usable name, so the design's own file name is used.
    unnamed["id"] = "  ";
    EXPECT_EQ(a4_test::invoice1(riyalShop(), unnamed, isArabic).fileName, "a4_sales_invoice.pdf");
  }
}

TEST(A4Invoice1Document, TheQrScansBackWithTheCaptionOfItsKind) {
  const Record order = sale(Record::object(), {{"finalTotal", 115}, {"taxTotal", 15}});
  const PdfFile tax(a4_test::invoice1(riyalShop(), order).pdf);
  // Scanned from a picture of the page, which also shows that the symbol was drawn large and clear
  // enough to be read at 150 dpi.
  const QStringList codes = test_support::readQrCodes(tax.picture(1, 150));
  ASSERT_EQ(codes.size(), 1);
  const QByteArray tlv = QByteArray::fromBase64(codes.front().toLatin1());
  QStringList values;
  // Steps over tag, length and value: "Corner Shop" has 11 bytes, so the second field starts at
  // 13. quint8 keeps a length above 127 from turning negative.
  for (int i = 0; i + 1 < tlv.size(); i += 2 + quint8(tlv[i + 1]))
    values << QString::number(quint8(tlv[i])) + "=" + QString::fromUtf8(tlv.mid(i + 2, quint8(tlv[i + 1])));
  EXPECT_EQ(values, (QStringList{"1=Corner Shop", "2=300000000000003", "3=2023-11-14T22:13:20.000Z",
                                 "4=115.00", "5=15.00"}));
  EXPECT_TRUE(linesOf(tax.text()).contains("Tax Invoice QR"));

  Record account = riyalShop();
  // One digit short of a valid VAT number; nothing else changes, so the other QR and its caption
  // come from that alone.
  account["taxNo"] = "30000000000003";
  const PdfFile info(a4_test::invoice1(account, order).pdf);
  const QStringList infoCodes = test_support::readQrCodes(info.picture(1, 150));
  ASSERT_EQ(infoCodes.size(), 1);
  EXPECT_TRUE(infoCodes.front().startsWith(R"({"type":"INVOICE_INFORMATION_ONLY_NOT_ZATCA")"));
  EXPECT_TRUE(linesOf(info.text()).contains("Invoice Information QR - Not a Tax QR"));
  // Exactly one caption may stand on the page. The information caption does not contain these
  // words in this order, so the search cannot hit it.
  EXPECT_FALSE(info.text().contains("Tax Invoice QR"));

  const PdfFile arabic(a4_test::invoice1(account, order, true).pdf);
  // The language changes the page around the symbol but not the payload.
  EXPECT_EQ(test_support::readQrCodes(arabic.picture(1, 150)), infoCodes);
}

TEST(A4Invoice1Document, ALongInvoiceRunsOverPagesInsideTheMargins) {
  Record cart = Record::object();
  // The names have no blank, so pdftotext returns each as one word, "Item0" to "Item69", which can
  // be counted. Seventy rows are more than one page holds.
  for (int i = 0; i < 70; ++i)
    cart["l" + std::to_string(i)] =
        Record{{"name", "Item" + std::to_string(i)}, {"quantity", 1}, {"price", 1}};
  Record account = riyalShop();
  account["termsConditions"] = "Goods once sold are not returned.\nExchange within 7 days.";
  for (bool isArabic : {false, true}) {
    const a4::A4Document doc = a4_test::invoice1(account, sale(cart), isArabic);
    const PdfFile pdf(doc.pdf);
    EXPECT_GE(doc.pages, 2);
    // The count that the document reports is compared with the one pdfinfo finds in the file.
    EXPECT_EQ(pdf.pages(), doc.pages);
    int items = 0;
    for (const auto& w : pdf.words()) {
      // The margins are 20 points, and 1 point is allowed for glyph boxes that reach a little
      // over: words must lie between 19 and 822.89 down the page and between 19 and 576.28 across
      // it, on every page.
      EXPECT_GE(w.box.top(), 20 - 1) << w.text.toStdString();
      EXPECT_LE(w.box.bottom(), kPageHeight - 20 + 1) << w.text.toStdString();
      EXPECT_GE(w.box.left(), 20 - 1) << w.text.toStdString();
      EXPECT_LE(w.box.right(), kPageWidth - 20 + 1) << w.text.toStdString();
      if (w.text.startsWith("Item")) ++items;
    }
    // Each row is printed once: none is lost at a page break and none repeated after it.
    EXPECT_EQ(items, 70);
    // The second line of the terms is looked for, so a text cut at its line break would be
    // noticed.
    EXPECT_TRUE(pdf.text().contains("Exchange within 7 days."));
  }
}

TEST(A4Invoice1Document, ALogoThatCannotBeReadIsLoggedAndLeftOut) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.png");
  {
    // Closing the file at the end of this scope puts its content on disk before the invoice reads
    // it.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  Record account = riyalShop();
  account["logo"] = store::toStd(bad);
  // Must exist before the invoice is made, since the message is logged while the document is
  // built.
  test_support::LogCapture log;
  const a4::A4Document doc = a4_test::invoice1(account, sale());
  // A logo that cannot be read costs the invoice its picture, not the document: a PDF comes out
  // and one message is logged.
  EXPECT_FALSE(doc.pdf.isEmpty());
  EXPECT_EQ(log.startingWith("A4 invoice logo could not be loaded: ").size(), 1);
}

// ---- pictures

TEST(A4Invoice1Document, FullInvoicePicturesInBothLanguages) {
  // Sets every company detail, with Latin and Arabic text mixed on purpose, to show how both
  // scripts sit together on each page.
  const Record account{{"name", "Corner Shop"},
                       {"arabicName", "متجر الزاوية"},
                       {"taxNo", "310122393500003"},
                       {"crNo", "1010101010"},
                       {"address", "King Fahd Road, Riyadh"},
                       {"phone", "0112345678"},
                       {"email", "info@corner.example"},
                       {"website", "corner.example"},
                       {"licenseNumber", "رخصة 7788"},
                       {"currencySymbol", "ر.س"},
                       {"logo", "assets/images/2748558.png"},
                       {"termsConditions", "Goods once sold are not returned.\nالبضاعة المباعة لا ترد"}};
  Record cart = Record::object();
  cart["a"] = Record{{"name", "Arabic Mocha"}, {"quantity", 2}, {"price", 25}, {"note", "No sugar"}};
  cart["b"] = Record{{"name", "تمر سكري"}, {"quantity", 1.5}, {"price", "40"}};
  cart["c"] = Record{{"name", "Cardamom (250 g)"}, {"quantity", 1}, {"price", 18.5}};
  // A split payment whose parts, 80 and 46.5, make up the final total of 126.5. A negative
  // rounding and a service charge bring in the rows that are otherwise left out.
  const Record order = sale(cart, {{"customerName", "Ahmed"},
                                   {"customerArabicName", "أحمد"},
                                   {"customerPhone", "0501234567"},
                                   {"customerAddress", "حي النخيل"},
                                   {"paymentMethod", "Split"},
                                   {"cashAmount", 80},
                                   {"cardAmount", 46.5},
                                   {"taxableTotal", 110},
                                   {"taxTotal", 16.5},
                                   {"serviceCharge", 2},
                                   {"roundOff", -0.5},
                                   {"finalTotal", 126.5},
                                   {"billNote", "Deliver after 5 pm"}});
  for (bool isArabic : {false, true}) {
    const PdfFile pdf(a4_test::invoice1(account, order, isArabic).pdf);
    // Nothing compares this picture. It is kept for people, who can judge the shape and order of
    // the Arabic words, which the extracted text cannot show.
    pdf.keepPicture(1, isArabic ? "a4_invoice_1_arabic" : "a4_invoice_1_english");
    EXPECT_EQ(pdf.pages(), 1);
    const QString text = pdf.text();
    // Only Latin text and digits are checked, one from an item note and one from the Arabic
    // licence line, because those come back from the PDF in either language.
    EXPECT_TRUE(text.contains("No sugar"));
    EXPECT_TRUE(text.contains("7788"));
    // With the logo and all blocks in place the QR must still be readable, and it must be the only
    // one on the page.
    EXPECT_EQ(test_support::readQrCodes(pdf.picture(1, 150)).size(), 1);
  }
}

}  // namespace
