// The detailed tax invoice as an outsider reads it: the page size from
// pdfinfo, the words and their places from pdftotext, the logo and the QR
// symbol measured and scanned on pictures of the page.

#include <tests/app/a4/a4_fixture.h>

#include <app/a4/a4_frame.h>
#include <app/a4/a4_invoice3_page.h>
#include <app/ui/navigator.h>

#include <tests/support/qr_reader.h>
#include <tests/support/temp_data_root.h>

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Named, as the test files of this binary are compiled together.
namespace invoice3_test {

using a4_test::line;
using a4_test::PdfFile;
using a4_test::Record;
using a4_test::shop;
using Word = PdfFile::Word;

// An A4 page is 595.28 points wide; with 17 points off each side the printed width is 561.28, from
// 17 to 578.28. Every expected x position below is derived from these values, so a changed side
// margin moves them all together.
constexpr double kLeft = 17, kRight = 595.28 - 17, kWidth = 595.28 - 34;
// Where the item text column starts (the other seven share 5.84 of 8.49).
constexpr double kItemColumn = kLeft + kWidth * 5.84 / 8.49;

// The cart may be of any kind, text or a list included, because some tests need an order whose
// cart is no map.
Record orderWith(Record cart, Record extra = Record::object()) {
  Record o{{"id", "INV-3"}, {"timestamp", 1'700'000'000'000'000LL}, {"cart", std::move(cart)}};
  // The extras are written last, so a key that is already there is replaced: an extra "id" takes
  // the place of "INV-3".
  for (const auto& [k, v] : extra.items()) o[k] = v;
  return o;
}

// Each entry gets its own key and a one-word name, Item1, Item2 and so on, so that a test can look
// up a single row by its word. With 0 entries the cart is an empty map.
Record cartOf(int entries) {
  Record cart = Record::object();
  for (int i = 1; i <= entries; ++i)
    cart["k" + std::to_string(i)] = line(("Item" + std::to_string(i)).c_str(), 1, 1);
  return cart;
}

// The base is taken by value, so the caller's record stays as it was. A null in the extras is
// stored as null and does not remove the key, which the cases with null prices and discounts rely
// on.
Record patched(Record base, const Record& extra) {
  for (const auto& [k, v] : extra.items()) base[k] = v;
  return base;
}

// The words on the line of `anchor` (their centres within `slack` points),
// left to right, between `from` and `to`.
QStringList rowWords(const PdfFile& pdf, const Word& anchor, double from, double to, double slack = 3) {
  std::vector<Word> found;
  // A word counts when it lies wholly between the two limits, with half a point of tolerance at
  // either end; one that straddles a limit is left out. The page is compared too, since heights
  // start afresh on each page.
  for (const Word& w : pdf.words())
    if (w.page == anchor.page && std::abs(w.box.center().y() - anchor.box.center().y()) < slack &&
        w.box.left() >= from - 0.5 && w.box.right() <= to + 0.5)
      found.push_back(w);
  // Sorting by the left edge makes the result independent of the order in which the words were
  // extracted, so it can be compared with a list of cells.
  std::sort(found.begin(), found.end(),
            [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
  QStringList out;
  for (const Word& w : found) out << w.text;
  return out;
}

// The words of the five total lines (left of the grand total box), top to
// bottom and left to right.
std::vector<Word> totalsArea(const PdfFile& pdf) {
  // The "Amount:" bar above and the "Authorized" line below enclose the totals. The pages are not
  // compared, so the helper suits invoices of a single page.
  const auto bar = pdf.wordsOf("Amount:");
  const auto signatory = pdf.wordsOf("Authorized");
  std::vector<Word> out;
  // With a mark missing or printed twice the result is empty. The caller's comparison then fails,
  // rather than front() being called on an empty vector.
  if (bar.size() != 1 || signatory.size() != 1) return out;
  // The right limit is 17 + 561.28 * 7 / 11, about 374.2 points, which keeps the words of the
  // grand total box out.
  for (const Word& w : pdf.words())
    if (w.box.top() > bar.front().box.bottom() && w.box.bottom() < signatory.front().box.top() - 4 &&
        w.box.right() < kLeft + kWidth * 7 / 11)
      out.push_back(w);
  std::sort(out.begin(), out.end(), [](const Word& a, const Word& b) {
    // Tops that differ by at most one point count as one line and are ordered by their left edges.
    // Words at 400.0 and 400.6 are therefore read left to right, not the upper one first.
    return std::abs(a.box.top() - b.box.top()) > 1 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
  });
  return out;
}

// One character from the Arabic block or from the presentation forms is enough, because extracted
// text may hold either. A word of plain digits or an empty word is not Arabic, while Arabic-Indic
// digits are.
bool isArabicWord(const QString& word) {
  for (QChar c : word)
    if ((c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) || (c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF))
      return true;
  return false;
}

// Drops the Arabic label words that share a row with a value. Numbers in European digits stay,
// although they are not Latin letters.
QStringList latinOnly(const QStringList& words) {
  QStringList out;
  for (const QString& w : words)
    if (!isArabicWord(w)) out << w;
  return out;
}

// A plain square logo in a scratch folder, in a colour nothing else prints.
class LogoFile {
 public:
  // The members are built before this body runs, so path() already points into an existing folder.
  // The picture is square so that its printed width must equal its printed height.
  LogoFile() {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    image.save(QString::fromStdString(path()));
  }
  std::string path() const { return dir_.filePath("logo.png").toStdString(); }

 private:
  // The folder is deleted together with this object, so a LogoFile has to live until the last
  // invoice that uses it has been rendered.
  QTemporaryDir dir_;
};

// The limits leave room for edge pixels slightly blended with the paper, which an exact match with
// (255, 0, 0) would miss.
bool isLogoRed(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
// Lightness runs from 0 to 255. Pure red has about 127, so the logo never counts as dark.
bool isDark(const QColor& c) { return c.lightness() < 100; }

// The bounding box, in points, of the pixels `match` finds inside `area`.
QRectF pixelBox(const QImage& page, double dpi, const QRectF& area, bool (*match)(const QColor&)) {
  // A point is 1/72 inch, so a picture at 144 dpi has two pixels per point.
  const double scale = dpi / 72;
  // The starting values are chosen so that the first match replaces all four. If right is still -1
  // afterwards, nothing matched.
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  // The far edges are clipped to the picture but the near ones are not, so the area must not begin
  // at a negative position.
  for (int y = int(area.top() * scale); y < int(area.bottom() * scale) && y < page.height(); ++y)
    for (int x = int(area.left() * scale); x < int(area.right() * scale) && x < page.width(); ++x)
      if (match(page.pixelColor(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // An empty rectangle stands for no match; its zero height then fails the size checks of the
  // caller.
  if (right < 0) return {};
  // Both end pixels belong to the box, hence the 1. At two pixels per point, rows 24 to 95 are 72
  // pixels, or 36 points.
  return QRectF(left / scale, top / scale, (right - left + 1) / scale, (bottom - top + 1) / scale);
}

// ---- the item rows

TEST(A4Invoice3, EachItemRowPrintsItsLineAmountsFromTheLineRules) {
  // The name serves as cart key, item text and search word at once, so it must be a single word
  // that occurs nowhere else on the page.
  struct Case {
    const char* name;
    Record extra;       // over the line record
    QStringList cells;  // sub-total, VAT, rate, taxable, discount, quantity, unit price
  };
  // In "Inclusive", 2 * 115 is 230; 10 percent off is 23, leaving 207. The VAT is taken before the
  // discount, 230 * 15 / 115 = 30, and the taxable amount is 207 - 30 = 177. "Exclusive" adds the
  // 15 on top of 100. A dine-in discount wins over the retail one, 20 percent of 115 being 23,
  // unless it is null. A negative rate is printed as given but yields no VAT. Numeric texts are
  // read as numbers, and unreadable ones count as zero.
  const std::vector<Case> cases{
      {"Inclusive",
       {{"price", 115}, {"quantity", 2}, {"tax", 15}, {"retailDiscount", 10}},
       {"207.00", "30.00", "15.00%", "177.00", "23.00", "2", "115.00"}},
      {"Exclusive",
       {{"price", 100}, {"quantity", 1}, {"tax", 15}, {"taxType", "exclusive"}},
       {"115.00", "15.00", "15.00%", "100.00", "0.00", "1", "100.00"}},
      {"DineIn",
       {{"price", 115}, {"quantity", 1}, {"tax", 15}, {"dineInDiscount", 20}, {"retailDiscount", 10}},
       {"92.00", "15.00", "15.00%", "77.00", "23.00", "1", "115.00"}},
      {"NullDineIn",
       {{"price", 100}, {"quantity", 1}, {"dineInDiscount", nullptr}, {"retailDiscount", 5}},
       {"95.00", "0.00", "0.00%", "95.00", "5.00", "1", "100.00"}},
      {"ZeroRate",
       {{"price", 50}, {"quantity", 1}, {"tax", 0}},
       {"50.00", "0.00", "0.00%", "50.00", "0.00", "1", "50.00"}},
      {"NegativeRate",
       {{"price", 40}, {"quantity", 1}, {"tax", -5}},
       {"40.00", "0.00", "-5.00%", "40.00", "0.00", "1", "40.00"}},
      {"HalfQuantity",
       {{"price", 10}, {"quantity", 1.5}},
       {"15.00", "0.00", "0.00%", "15.00", "0.00", "1.50", "10.00"}},
      // A type other than exactly "exclusive" is inclusive.
      {"CapitalType",
       {{"price", 115}, {"quantity", 1}, {"tax", 15}, {"taxType", "Exclusive"}},
       {"115.00", "15.00", "15.00%", "100.00", "0.00", "1", "115.00"}},
      {"Fallbacks",
       {{"price", nullptr}, {"retailPrice", "8"}, {"dineInPrice", 99}, {"quantity", "3"}, {"tax", "x"}},
       {"24.00", "0.00", "0.00%", "24.00", "0.00", "3", "8.00"}},
      {"Unreadable",
       {{"price", "abc"}, {"quantity", "two"}, {"tax", Record::array()}, {"retailDiscount", "ten"}},
       {"0.00", "0.00", "0.00%", "0.00", "0.00", "0", "0.00"}},
  };
  Record cart = Record::object();
  for (const Case& c : cases) cart[c.name] = patched(Record{{"name", c.name}}, c.extra);
  // All the cases are rows of one invoice, so a row that picks up values from its neighbour would
  // show here as well.
  const PdfFile pdf(a4_test::invoice3(shop(), orderWith(cart)).pdf);
  for (const Case& c : cases) {
    const auto names = pdf.wordsOf(c.name);
    // The assertion has to end the test here, because front() on an empty vector is undefined.
    ASSERT_EQ(names.size(), 1u) << c.name;
    EXPECT_GT(names.front().box.left(), kItemColumn) << "the item text stands in the rightmost column";
    EXPECT_EQ(rowWords(pdf, names.front(), kLeft, kItemColumn), c.cells) << c.name;
  }
}

TEST(A4Invoice3, ItemTextsCarryTheirNoteAndAreCutAtFourLines) {
  Record noted = line("Tea", 5, 1);
  noted["itemNote"] = "Less sugar";
  Record longName = line("", 1, 1);
  // The text is built to need more than four lines in the item column, with "Start" on the first
  // and "End" at the very end. Finding the one without the other shows a cut text and not a
  // missing row.
  longName["name"] = "Start " + std::string(40, 'a') + " " + std::string(40, 'b') + " " +
                     std::string(40, 'c') + " " + std::string(40, 'd') + " " + std::string(40, 'e') + " End";
  const PdfFile pdf(a4_test::invoice3(shop(), orderWith(Record{{"a", noted}, {"b", longName}})).pdf);
  const auto tea = pdf.wordsOf("Tea"), less = pdf.wordsOf("Less");
  ASSERT_EQ(tea.size(), 1u);
  ASSERT_EQ(less.size(), 1u);
  EXPECT_GT(less.front().box.top(), tea.front().box.bottom() - 0.5) << "the note on its own line";
  EXPECT_EQ(pdf.wordsOf("Start").size(), 1u);
  EXPECT_TRUE(pdf.wordsOf("End").empty()) << "the lines past the fourth are cut";
}

TEST(A4Invoice3, ACartWithoutRowsPrintsTheHeadingAndOneBlankRow) {
  // The "Amount:" bar stands below the item table, so its top moves down with each row. That lets
  // the height of the table be compared without looking for its borders.
  const auto barTop = [](const Record& order) {
    const PdfFile pdf(a4_test::invoice3(shop(), order).pdf);
    EXPECT_EQ(pdf.wordsOf("Nature").size(), 1u) << "the heading row";
    const auto bar = pdf.wordsOf("Amount:");
    // No real position is negative, so -1 makes the comparison fail when the bar was not printed.
    return bar.empty() ? -1.0 : bar.front().box.top();
  };
  const double oneRow = barTop(orderWith(Record{{"a", line("Tea", 5, 1)}}));
  const double twoRows = barTop(orderWith(Record{{"a", line("Tea", 5, 1)}, {"b", line("Cake", 5, 1)}}));
  EXPECT_NEAR(twoRows - oneRow, 15, 0.5) << "a one-line row is 15 pt high";
  // Five carts give no rows: an empty map, a list, a map whose entries are no maps, a text, and no
  // cart at all. Each must put the bar where a single row puts it, as the blank row takes the same
  // height.
  Record noCart = orderWith(Record::object());
  noCart.erase("cart");
  for (const Record& order : {orderWith(Record::object()), orderWith(Record::array({line("Tea", 5, 1)})),
                              orderWith(Record{{"a", 7}, {"b", "text"}}), orderWith("cart"), noCart})
    EXPECT_NEAR(barTop(order), oneRow, 0.5) << order.dump();
}

// ---- the two sets of measures

TEST(A4Invoice3, TheCartLengthChoosesTightOrRoomyMeasures) {
  struct Case {
    const char* what;
    Record cart;
    bool roomy;
  };
  // The choice counts the entries of the map, whether or not they are lines: eight lines and one
  // text make nine, which is roomy. A list counts as no cart, however long it is.
  Record eightAndOther = cartOf(8);
  eightAndOther["note"] = "not a line";
  Record absent = orderWith(Record::object());
  absent.erase("cart");
  const std::vector<Case> cases{
      {"8 lines", cartOf(8), false},
      {"9 lines", cartOf(9), true},
      {"8 lines and an entry that is no map", eightAndOther, true},
      {"a list of 12", Record::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), false},
  };
  const LogoFile logo;
  Record account = shop();
  account["logo"] = logo.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Record order = orderWith(c.cart);
    const a4::Invoice3Measures m = a4::Invoice3Measures::forOrder(order);
    EXPECT_EQ(m.roomy, c.roomy);
    // The expected measures are spelled out here, not taken from m, so that both the measures and
    // the printed page are checked against independent numbers.
    const double logoHeight = c.roomy ? 55 : 36, top = c.roomy ? 18 : 12, bottom = c.roomy ? 24 : 17;
    const double qrSide = c.roomy ? 108 : 94, qrColumn = c.roomy ? 118 : 104;
    EXPECT_EQ(m.logoHeight, logoHeight);
    EXPECT_EQ(m.marginTop, top);
    EXPECT_EQ(m.marginBottom, bottom);
    EXPECT_EQ(m.qrSide, qrSide);

    const PdfFile pdf(a4_test::invoice3(account, order).pdf);
    ASSERT_EQ(pdf.pages(), 1);
    // At 144 dpi a point is two pixels, which is where the factors of 2 further down come from.
    // Another resolution would need those changed too.
    const QImage page = pdf.picture(1, 144);
    // The square logo fills the height of its box, centred on the page.
    const QRectF red = pixelBox(page, 144, QRectF(0, 0, 595, 120), isLogoRed);
    EXPECT_NEAR(red.top(), top, 1);
    EXPECT_NEAR(red.height(), logoHeight, 1);
    EXPECT_NEAR(red.center().x(), 595.28 / 2, 1);
    // The footer stands in the band above the bottom margin.
    const auto footer = pdf.wordsOf("Page");
    ASSERT_EQ(footer.size(), 1u);
    // For the tight set the centre of the footer is expected at 841.89 - 17 - 6 = 818.89 points,
    // for the roomy one at 811.89.
    EXPECT_NEAR(footer.front().box.center().y(), 841.89 - bottom - 6, 1.5);
    // The QR symbol, beside the payment column and above its caption: its
    // sides from the dark pixels below the payment heading, its top where
    // the light gap under the totals ends.
    const auto payment = pdf.wordsOf("Payment");
    // "Tax" may also stand elsewhere on the invoice. The caption is the one inside the QR column,
    // which in the tight set begins at 578.28 - 104 = 474.28.
    std::vector<Word> caption;
    for (const Word& w : pdf.wordsOf("Tax"))
      if (w.box.left() > kRight - qrColumn) caption.push_back(w);
    ASSERT_EQ(payment.size(), 1u);
    ASSERT_EQ(caption.size(), 1u);
    // The area starts at the payment heading, which is lower than the top of the symbol, and ends
    // just above the caption. The totals and the caption therefore cannot widen the box, but its
    // top is still wrong at this point.
    const QRectF area(kRight - qrColumn + 1, payment.front().box.top(), qrColumn - 2,
                      caption.back().box.top() - payment.front().box.top() - 0.5);
    QRectF qr = pixelBox(page, 144, area, isDark);
    int y = int(payment.front().box.top() * 2);
    // The row is checked only between the sides already found, so dark pixels beside the symbol do
    // not matter.
    const auto rowIsLight = [&](int row) {
      for (int x = int(qr.left() * 2); x < int(qr.right() * 2); ++x)
        if (isDark(page.pixelColor(x, row))) return false;
      return true;
    };
    while (y > 0 && !rowIsLight(y)) --y;
    // The walk upwards stops on the last light row, so the symbol starts one row below it.
    // setTop() keeps the bottom edge in place and lets the height grow; moving the rectangle would
    // keep the wrong height. Dividing by 2.0 preserves half points.
    qr.setTop((y + 1) / 2.0);
    EXPECT_NEAR(qr.width(), qrSide, 1.5);
    EXPECT_NEAR(qr.height(), qrSide, 1.5);
    EXPECT_NEAR(qr.center().x(), kRight - qrColumn / 2, 1);
  }
  // Orders without a cart, or that are no map themselves, have to get the tight set and not fail.
  // No page is needed to see that.
  EXPECT_FALSE(a4::Invoice3Measures::forOrder(absent).roomy);
  EXPECT_FALSE(a4::Invoice3Measures::forOrder(Record("no record")).roomy);
}

TEST(A4Invoice3, TheHeaderBoxesAndGapsMoveTheInvoiceNumberRow) {
  struct Case {
    const char* what;
    bool logo, licence, roomy;
    double below;  // how much lower than with neither, tight
  };
  // Each box adds its height, and the roomy set adds gaps. With both boxes in the roomy set that
  // is 6 + 55 + 28 + 2 + 2 = 93 points; with neither it is 10.
  const std::vector<Case> cases{
      {"neither, tight", false, false, false, 0},
      {"licence, tight", false, true, false, 20},
      {"logo, tight", true, false, false, 36},
      {"neither, roomy", false, false, true, 6 + 2 + 2},
      {"both, roomy", true, true, true, 6 + 55 + 28 + 2 + 2},
  };
  const LogoFile logo;
  double base = 0;
  for (const Case& c : cases) {
    Record account = shop();
    if (c.logo) account["logo"] = logo.path();
    if (c.licence) account["licenseNumber"] = "LIC-42";
    // Nine entries or one select the roomy or the tight set, as there is no other switch for it.
    const PdfFile pdf(a4_test::invoice3(account, orderWith(cartOf(c.roomy ? 9 : 1))).pdf);
    const auto number = pdf.wordsOf("INV-3");
    ASSERT_EQ(number.size(), 1u) << c.what;
    // The first case has to be the one with no offset: it sets the base that the later ones are
    // measured from.
    if (c.below == 0) base = number.front().box.top();
    EXPECT_NEAR(number.front().box.top() - base, c.below, 0.6) << c.what;
    EXPECT_EQ(pdf.wordsOf("LIC-42").size(), c.licence ? 1u : 0u) << c.what;
  }
}

// ---- the header rows and the two detail blocks

TEST(A4Invoice3, TheQuotationLabelIsPrintedWithOrWithoutItsNumber) {
  for (const Record& extra : {Record::object(), Record{{"sourceQuotationId", "Q-77"}}}) {
    const PdfFile pdf(a4_test::invoice3(shop(), orderWith(Record::object(), extra)).pdf);
    const auto label = pdf.wordsOf("Quotation");
    ASSERT_EQ(label.size(), 1u) << extra.dump();
    // The row is read from the label to the right margin, so any stray text after the label would
    // show up when there is no quotation number.
    const QStringList row = rowWords(pdf, label.front(), label.front().box.left(), kRight);
    EXPECT_EQ(
        row, extra.empty() ? QStringList({"Quotation", "No.:"}) : QStringList({"Quotation", "No.:", "Q-77"}));
    const auto number = pdf.wordsOf("INV-3");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(rowWords(pdf, number.front(), kLeft, number.front().box.right()),
              QStringList({"Invoice", "No.:", "INV-3"}));
  }
}

TEST(A4Invoice3, DetailRowsReadTheirKeysInOrder) {
  struct Case {
    const char* label;  // the row's first English word
    int column;         // 0 ours, 1 the client's
    Record account, order;
    QString shown;
  };
  // A row takes the first of its keys that holds real text; null, an empty text, blanks and the
  // word "null" are passed over. For the shop that leads from streetName to street and on to
  // address. The client's contact row does not fall back to customerMobile, so its value stays
  // empty.
  const std::vector<Case> cases{
      {"Street", 0, {{"streetName", "Olaya St"}, {"street", "Old"}}, {}, "Olaya St"},
      {"Street", 0, {{"streetName", "null"}, {"street", "Tahlia"}}, {}, "Tahlia"},
      {"Street", 0, {{"address", "King Road 1"}}, {}, "King Road 1"},
      {"Street", 1, {}, {{"customerStreetName", "Palm St"}, {"customerAddress", "Elsewhere"}}, "Palm St"},
      {"Street", 1, {}, {{"customerStreetName", "  "}, {"customerAddress", "Al Nakheel"}}, "Al Nakheel"},
      {"Building", 0, {{"buildingNumber", "7001"}}, {}, "7001"},
      {"Building", 1, {}, {{"customerBuildingNo", "8002"}}, "8002"},
      {"Plot", 0, {{"plotNo", "1234"}}, {}, "1234"},
      {"Plot", 1, {}, {{"customerPlotNo", "5678"}}, "5678"},
      {"District:", 0, {{"area", "Malaz"}}, {}, "Malaz"},
      {"City:", 0, {{"companyCity", "Riyadh"}}, {}, "Riyadh"},
      {"City:", 1, {}, {{"customerCity", "Jeddah"}}, "Jeddah"},
      {"Country:", 1, {}, {{"customerCountry", "KSA"}}, "KSA"},
      {"Postal", 0, {{"zipCode", "12211"}}, {}, "12211"},
      {"Contact", 0, {{"phone", nullptr}, {"mobile", "0550000000"}}, {}, "0550000000"},
      {"Contact", 1, {}, {{"customerPhone", "0551111111"}, {"customerMobile", "0552222222"}}, "0551111111"},
      {"Contact", 1, {}, {{"customerMobile", "0552222222"}}, ""},
      {"VAT", 0, {{"taxNo", ""}, {"vatNumber", "311111111111113"}}, {}, "311111111111113"},
      {"VAT", 1, {}, {{"customerTaxNo", "322222222222223"}}, "322222222222223"},
      {"CR", 0, {{"commercialRegistrationNo", "1010999"}}, {}, "1010999"},
      {"CR", 1, {}, {{"customerCrNo", "2020888"}}, "2020888"},
  };
  // The two blocks are separated by 3 points: each is (561.28 - 3) / 2 = 279.14 wide, and the
  // client's starts at 299.14.
  const double half = (kWidth - 3) / 2;
  for (const Case& c : cases) {
    Record account = shop();
    // The shop's own address could otherwise fill the Street row and hide a key that is not read.
    account.erase("address");
    account = patched(account, c.account);
    const PdfFile pdf(a4_test::invoice3(account, orderWith(Record::object(), c.order)).pdf);
    const double left = kLeft + c.column * (half + 3);
    // The same label stands in both blocks and its word may occur elsewhere. Only one that starts
    // within 10 points of the block's left edge is the label wanted.
    std::vector<Word> labels;
    for (const Word& w : pdf.wordsOf(c.label))
      if (w.box.left() > left && w.box.left() < left + 10) labels.push_back(w);
    ASSERT_EQ(labels.size(), 1u) << c.label << " " << c.column;
    // The value cell lies between the English label on the left and the Arabic one on the right.
    // For our own block that is from 75 to 239.14 points.
    const QStringList value = rowWords(pdf, labels.front(), left + 3 + 55, left + half - 3 - 54);
    EXPECT_EQ(latinOnly(value).join(' '), c.shown) << c.label << " " << c.column;
  }
}

TEST(A4Invoice3, ArabicNamesStandOnASecondLineOfTheNameRow) {
  Record account = shop();
  account["arabicName"] = "متجر الزاوية";
  const Record order =
      orderWith(Record::object(), {{"customerName", "Ahmed"}, {"customerArabicName", "أحمد علي"}});
  const PdfFile pdf(a4_test::invoice3(account, order).pdf);
  const double half = (kWidth - 3) / 2;
  for (const auto& [latin, column] : {std::pair{"Shop", 0}, std::pair{"Ahmed", 1}}) {
    const double left = kLeft + column * (half + 3);
    const auto name = pdf.wordsOf(latin);
    ASSERT_EQ(name.size(), 1u) << latin;
    // The Building row follows the name row, so the top of its label marks how far down the second
    // line of the name may reach.
    std::vector<Word> building;
    for (const Word& w : pdf.wordsOf("Building"))
      if (w.box.left() > left && w.box.left() < left + 10) building.push_back(w);
    ASSERT_EQ(building.size(), 1u);
    int arabicBelow = 0;
    // The limits on both sides leave out the label columns. Otherwise the Arabic label of the row
    // could pass for the Arabic name.
    for (const Word& w : pdf.words())
      if (isArabicWord(w.text) && w.box.top() > name.front().box.bottom() - 0.5 &&
          w.box.bottom() < building.front().box.top() && w.box.left() > left + 58 &&
          w.box.right() < left + half - 57)
        ++arabicBelow;
    EXPECT_GE(arabicBelow, 1) << latin << ": the Arabic name under the name, in the value column";
  }
}

TEST(A4Invoice3, EmptyValuesStillPrintEveryRowCellAndTotal) {
  // The values are unusable in different ways: wrong words, null, a list, an empty text. None of
  // them may remove a row or print anything but 0.00. The order has no id either, which leads to
  // the general file name.
  const Record account{{"name", "null"}, {"currencySymbol", ""}};
  const Record order{{"cart", "none"},
                     {"taxableTotal", "abc"},
                     {"taxTotal", nullptr},
                     {"serviceCharge", "x"},
                     {"writeOffAmount", Record::array()},
                     {"finalTotal", "nothing"},
                     {"timestamp", "not a date"}};
  const auto doc = a4_test::invoice3(account, order);
  const PdfFile pdf(doc.pdf);
  EXPECT_EQ(pdf.pages(), 1);
  // Each English label word of the two blocks, once in each.
  for (const char* label :
       {"Building", "Plot", "Street", "District:", "City:", "Country:", "Postal", "Contact"})
    EXPECT_EQ(pdf.wordsOf(label).size(), 2u) << label;
  EXPECT_EQ(pdf.wordsOf("Name:").size(), 4u) << "Name: and Street Name: in both blocks";
  EXPECT_EQ(pdf.wordsOf("Number:").size(), 4u) << "VAT Number: and CR Number: in both blocks";
  for (const char* heading : {"Supply", "Delivery", "Project"})
    EXPECT_EQ(pdf.wordsOf(heading).size(), 1u) << heading;
  EXPECT_EQ(doc.fileName, "a4_sales_invoice_3.pdf");
  // The five total lines, each 0.00.
  QStringList zeros;
  // Any word with a digit is collected, not just well-formed amounts, so a stray number among the
  // totals fails the comparison too.
  for (const Word& w : totalsArea(pdf))
    if (w.text.contains(QRegularExpression("[0-9]"))) zeros << w.text;
  EXPECT_EQ(zeros, QStringList(5, "0.00"));
}

TEST(A4Invoice3, TheTotalLinesPrintTheOrdersOwnTotals) {
  struct Case {
    const char* what;
    Record totals;
    QStringList lines;  // excluding VAT, discount, taxable, VAT, including VAT
  };
  // With everything set, 100 + 10 service charge gives 110.00, and 110 - 5 write-off gives 105.00.
  // VAT and final total are printed as the order has them. Missing amounts count as zero, and
  // blanks around a numeric text are ignored.
  const std::vector<Case> cases{
      {"all set",
       {{"taxableTotal", 100},
        {"serviceCharge", 10},
        {"writeOffAmount", 5},
        {"taxTotal", 15},
        {"finalTotal", 120}},
       {"110.00", "5.00", "105.00", "15.00", "120.00"}},
      {"texts",
       {{"taxableTotal", "200.5"}, {"taxTotal", " 30 "}, {"finalTotal", "230.5"}},
       {"200.50", "0.00", "200.50", "30.00", "230.50"}},
  };
  // Line discounts do not enter the totals: only the order's own values do.
  Record discounted = line("Tea", 100, 1);
  discounted["retailDiscount"] = 50;
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice3(shop(), orderWith(Record{{"a", discounted}}, c.totals)).pdf);
    QStringList shown;
    for (const Word& w : totalsArea(pdf))
      if (QRegularExpression("^-?[0-9]+\\.[0-9]{2}$").match(w.text).hasMatch()) shown << w.text;
    EXPECT_EQ(shown, c.lines) << c.what;
  }
}

// ---- payment and QR

TEST(A4Invoice3, PaymentColumnShowsTheMethodAndSplitParts) {
  struct Case {
    Record extra;
    QString shown;
    QStringList parts;
  };
  // Only the exact "UPI" is shown as "Transfer"; "upi" is printed as written. A missing method or
  // "null" becomes "Cash". Parts are listed for split and mixed payments in any letter case, and
  // only when above zero, so 0 and -1 leave no line. "Card" with a card amount is no split and
  // lists nothing.
  const std::vector<Case> cases{
      {{{"paymentMethod", "UPI"}}, "Transfer", {}},
      {{}, "Cash", {}},
      {{{"paymentMethod", "null"}}, "Cash", {}},
      {{{"paymentMethod", "upi"}}, "upi", {}},
      {{{"paymentMethod", "Card"}, {"cardAmount", 9}}, "Card", {}},
      {{{"paymentMethod", "split"},
        {"cashAmount", 10},
        {"cardAmount", 0},
        {"upiAmount", "5"},
        {"creditAmount", 2}},
       "split",
       {"Cash", "10.00", "Transfer", "5.00", "Credit", "2.00"}},
      {{{"paymentMethod", "MIXED"}, {"cardAmount", 7}, {"cashAmount", -1}}, "MIXED", {"Card", "7.00"}},
  };
  // The empty cart gives the tight set with its QR column of 104 points. The other three columns
  // share the rest, (561.28 - 4 - 5 - 104) / 3, about 149.4 each, so the third runs from about
  // 319.9 to 469.3.
  const double share = (kWidth - 4 - 5 - 104) / 3;
  const double from = kLeft + 2 * share + 4, to = from + share;
  for (const Case& c : cases) {
    // The final total is 17 in each case, so the amount under the method is always 17.00 and
    // cannot be mistaken for one of the parts.
    const PdfFile pdf(
        a4_test::invoice3(shop(), orderWith(Record::object(), patched(c.extra, {{"finalTotal", 17}}))).pdf);
    const auto heading = pdf.wordsOf("Payment");
    ASSERT_EQ(heading.size(), 1u);
    std::vector<Word> below;
    for (const Word& w : pdf.words())
      if (w.box.top() > heading.front().box.bottom() && w.box.left() >= from - 0.5 &&
          w.box.right() <= to + 0.5 && !isArabicWord(w.text) && w.box.top() < heading.front().box.top() + 120)
        below.push_back(w);
    std::sort(below.begin(), below.end(), [](const Word& a, const Word& b) {
      return std::abs(a.box.top() - b.box.top()) > 1 ? a.box.top() < b.box.top()
                                                     : a.box.left() < b.box.left();
    });
    QStringList words;
    for (const Word& w : below) words << w.text;
    EXPECT_EQ(words, QStringList({c.shown, "17.00"}) + c.parts) << c.extra.dump();
  }
}

TEST(A4Invoice3, ASplitPartsAmountStaysOnOneLineInTheNarrowPaymentColumn) {
  Record account = shop();
  account["currencySymbol"] = "SAR";
  const Record order = orderWith(Record::object(),
                                 {{"paymentMethod", "Split"}, {"cashAmount", 12345.5}, {"cardAmount", 60.5}});
  const PdfFile pdf(a4_test::invoice3(account, order).pdf);
  for (const char* amount : {"12345.50", "60.50"}) {
    const auto words = pdf.wordsOf(amount);
    ASSERT_EQ(words.size(), 1u) << amount;
    // The search reaches 40 points left of the amount on the same line. A symbol wrapped onto the
    // line above would not be found there.
    const QStringList row =
        rowWords(pdf, words.front(), words.front().box.left() - 40, words.front().box.right());
    // At least two words are needed before the last but one can be read.
    ASSERT_GE(row.size(), 2) << amount;
    EXPECT_EQ(row[row.size() - 2], "SAR") << amount << ": the symbol beside its amount, not above it";
  }
}

TEST(A4Invoice3, TheQrCarriesItsPayloadAndCaption) {
  struct Case {
    const char* what;
    Record account, order;
    QString starts;
    const char* caption;
  };
  // The stored payload is used even though the tax number is empty, so it takes precedence over a
  // generated one. Without it the shop's regular tax number gives the tax payload, and one of 14
  // digits gives the information payload with its own caption.
  const std::vector<Case> cases{
      {"stored",
       {{"taxNo", ""}},
       {{"zatcaQr", "AQVTaG9wAg8zMDAwMDAwMDAwMDAwMDM="}},
       "AQVTaG9wAg8zMDAwMDAwMDAwMDAwMDM=",
       "Tax QR"},
      {"tax TLV", {}, {}, "AQRTaG9w", "Tax QR"},
      {"information",
       {{"taxNo", "30000000000003"}},
       {},
       R"({"type":"INVOICE_INFORMATION_ONLY_NOT_ZATCA")",
       "Invoice QR - Not ZATCA"},
  };
  for (const Case& c : cases) {
    const PdfFile pdf(
        a4_test::invoice3(patched(shop(), c.account), orderWith(Record::object(), c.order)).pdf);
    const QStringList codes = test_support::readQrCodes(pdf.picture(1, 150));
    // Exactly one symbol must be readable: none means the picture cannot be scanned, and two would
    // leave open which one counts.
    ASSERT_EQ(codes.size(), 1) << c.what;
    if (std::string(c.what) == "stored")
      EXPECT_EQ(codes.front(), c.starts) << "printed unchanged";
    else
      EXPECT_TRUE(codes.front().startsWith(c.starts)) << c.what << ": " << codes.front().toStdString();
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(c.caption)) << c.what;
    // The check works both ways: the warning must stand under an information code and must be
    // absent under a tax code.
    EXPECT_EQ(text.contains("Not ZATCA"), std::string(c.caption) != "Tax QR") << c.what;
  }
}

// ---- the document

TEST(A4Invoice3, IsAnA4DocumentWithItsTitleNameAndPageCounter) {
  // The slash and the blank in the id each become an underscore in the file name, while the title
  // does not depend on the id.
  const auto doc = a4_test::invoice3(shop(), orderWith(cartOf(2), {{"id", "INV/2024 01"}}));
  EXPECT_EQ(doc.title, "A4 Invoice 3 Preview");
  EXPECT_EQ(doc.fileName, "Invoice_INV_2024_01.pdf");
  const PdfFile pdf(doc.pdf);
  EXPECT_TRUE(pdf.info().contains("595.28 x 841.89 pts")) << pdf.info().toStdString();
  EXPECT_TRUE(pdf.text().contains("Page 1 of 1"));
  EXPECT_TRUE(pdf.text().contains("Thanks....Visit Again!"));
  Record noId = orderWith(cartOf(1));
  noId.erase("id");
  EXPECT_EQ(a4_test::invoice3(shop(), noId).fileName, "a4_sales_invoice_3.pdf");
}

TEST(A4Invoice3, ALongInvoiceRunsOnWithoutRepeatingTheHeading) {
  const auto doc = a4_test::invoice3(shop(), orderWith(cartOf(45)));
  const PdfFile pdf(doc.pdf);
  ASSERT_EQ(pdf.pages(), 2);
  EXPECT_EQ(doc.pages, 2);
  EXPECT_TRUE(pdf.text(1).contains("Page 1 of 2"));
  EXPECT_TRUE(pdf.text(2).contains("Page 2 of 2"));
  // Searched over both pages, so a heading repeated on the second would make the count 2.
  const auto heading = pdf.wordsOf("Nature");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading.front().page, 1);
  // The first and the last item appear exactly once, so the page break neither drops the end of
  // the list nor prints the start again.
  for (int i : {1, 45}) EXPECT_EQ(pdf.wordsOf(QString("Item%1").arg(i)).size(), 1u) << i;
  pdf.keepPicture(2, "a4_invoice_3_second_page");
}

TEST(A4Invoice3, TermsAreHeadedCutAtAHundredLinesAndSetRightToLeftInArabic) {
  Record account = shop();
  const PdfFile none(a4_test::invoice3(account, orderWith(Record::object())).pdf);
  EXPECT_TRUE(none.wordsOf("Conditions").empty()) << "no terms, no heading";

  QStringList many;
  // The numbers are padded to three digits, T001 to T120, so that each line is a distinct word.
  // T100 is the last to be printed and T101 the first to be cut.
  for (int i = 1; i <= 120; ++i) many << QString("T%1").arg(i, 3, 10, QChar('0'));
  account["termsConditions"] = many.join('\n').toStdString();
  const PdfFile cut(a4_test::invoice3(account, orderWith(Record::object())).pdf);
  EXPECT_EQ(cut.wordsOf("Conditions").size(), 1u);
  EXPECT_EQ(cut.wordsOf("T100").size(), 1u);
  EXPECT_TRUE(cut.wordsOf("T101").empty()) << "the lines past the hundredth are cut";
  EXPECT_EQ(cut.pages(), 2) << "long terms run on to the next page";

  account["termsConditions"] = "البضاعة المباعة لا ترد ولا تستبدل 15";
  const PdfFile arabic(a4_test::invoice3(account, orderWith(Record::object())).pdf);
  const auto conditions = arabic.wordsOf("Conditions");
  // There is no blank within "Thanks....Visit", so it is extracted as one word. It marks the lower
  // end of the terms.
  const auto thanks = arabic.wordsOf("Thanks....Visit");
  ASSERT_EQ(conditions.size(), 1u);
  ASSERT_EQ(thanks.size(), 1u);
  std::vector<Word> terms;
  for (const Word& w : arabic.words())
    if (w.box.top() > conditions.front().box.bottom() + 1 && w.box.bottom() < thanks.front().box.top())
      terms.push_back(w);
  ASSERT_GE(terms.size(), 2u);
  // The starting values lie outside the page on either side, so the first word replaces both.
  double right = 0, leftmost = 1e9;
  QString first;
  for (const Word& w : terms) {
    right = std::max(right, w.box.right());
    if (w.box.left() < leftmost) {
      leftmost = w.box.left();
      first = w.text;
    }
  }
  EXPECT_NEAR(right, kRight, 2) << "right-aligned";
  EXPECT_EQ(first, "15") << "right to left: the number that ends the text stands at its left end";
}

// ---- pictures to look at

TEST(A4Invoice3, PicturesOfATightAndARoomyInvoice) {
  // Fills nearly every field, with Latin and Arabic texts mixed, so that the pictures show a full
  // page. The logo path is relative and is resolved from the folder the test runs in.
  const Record account{
      {"name", "Corner Shop"},
      {"arabicName", "متجر الزاوية"},
      {"taxNo", "310122393500003"},
      {"crNo", "1010101010"},
      {"buildingNo", "7788"},
      {"additionalNo", "3344"},
      {"streetName", "King Fahd Road"},
      {"district", "Olaya"},
      {"city", "Riyadh"},
      {"country", "Saudi Arabia"},
      {"postalCode", "12211"},
      {"phone", "0112345678"},
      {"licenseNumber", "رخصة 7788"},
      {"currencySymbol", "SAR"},
      {"logo", "assets/images/2748558.png"},
      {"termsConditions", "البضاعة المباعة لا ترد ولا تستبدل\nGoods once sold are not returned."}};
  // The amounts agree with one another: 96.09 + 14.41 = 110.50, which is also 50 + 60.50. They are
  // not worked out from the cart, whose lines differ between the two pictures.
  const Record customer{{"customerName", "Ahmed Trading"},
                        {"customerArabicName", "مؤسسة أحمد التجارية"},
                        {"customerPhone", "0501234567"},
                        {"customerStreetName", "شارع التحلية"},
                        {"customerCity", "Jeddah"},
                        {"customerVatNo", "399999999999993"},
                        {"sourceQuotationId", "Q-2024-17"},
                        {"paymentMethod", "Split"},
                        {"cashAmount", 50},
                        {"cardAmount", 60.5},
                        {"taxableTotal", 96.09},
                        {"taxTotal", 14.41},
                        {"finalTotal", 110.5}};
  // Three entries select the tight set and twelve the roomy one.
  for (int entries : {3, 12}) {
    Record cart = Record::object();
    for (int i = 1; i <= entries; ++i) {
      // The rows vary on purpose: odd ones have a Latin name, even ones an Arabic one, and every
      // third is exclusive of VAT. Row 3 is "Arabic Coffee" at 28, quantity 1, exclusive.
      Record l =
          line(i % 2 ? "Arabic Coffee" : "قهوة عربية", 25 + i, 1 + i % 3, 15, i % 3 ? "" : "exclusive");
      if (i == 1) l["note"] = "No sugar";
      if (i == 2) l["retailDiscount"] = 10;
      cart["k" + std::to_string(i)] = l;
    }
    const PdfFile pdf(a4_test::invoice3(account, orderWith(cart, customer)).pdf);
    // Nothing about the look is asserted; the test just makes sure that there is a page and keeps
    // a picture of each.
    ASSERT_GE(pdf.pages(), 1) << entries;
    for (int page = 1; page <= pdf.pages(); ++page)
      pdf.keepPicture(page, QString("a4_invoice_3_%1_page%2").arg(entries < 9 ? "tight" : "roomy").arg(page));
  }
}

}  // namespace invoice3_test
