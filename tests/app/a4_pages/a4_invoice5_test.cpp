// The coloured invoice as an outsider sees it: its colours sampled on a
// picture of the page, the heading row found on every page by pdftotext,
// its captions and names read back from the PDF.

#include <tests/app/a4/a4_fixture.h>

#include <app/ui/theme.h>

#include <tests/support/screenshot.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace {

using a4_test::line;
using a4_test::orderWith;
using a4_test::PdfFile;
using a4_test::Record;
using a4_test::shop;

// At 144 dpi one point covers exactly two pixels, so a place in points, as the word boxes give it,
// doubles into a pixel. A picture handed to the helpers below has to be drawn at this same
// resolution, or they sample the wrong spot.
constexpr int kDpi = 144;
constexpr double kScale = kDpi / 72.0;

QColor at(const QImage& page, double x, double y) {
  // The cast cuts the fraction off: x = 568.28 pt becomes pixel 1136, not 1137. A point off the
  // page gives an invalid colour, which fails a comparison instead of stopping the test.
  return page.pixelColor(int(x * kScale), int(y * kScale));
}

// The first point from the top of column `x` (points) whose colour is `colour`.
std::optional<double> firstRowOf(const QImage& page, double x, const QColor& colour) {
  // Goes down pixel by pixel, so the answer comes in half points: a hit in pixel row 101 is
  // returned as 50.5.
  for (int y = 0; y < page.height(); ++y)
    if (test_support::sameColour(page.pixelColor(int(x * kScale), y), colour)) return y / kScale;
  return std::nullopt;
}

TEST(A4Invoice5, IsItsOwnA4DocumentUnderItsOwnNames) {
  // This order holds a timestamp and nothing else, so there is no number to name the file after
  // and the design's own file name has to appear. The last check of the test does the same with an
  // order that has one.
  const auto doc = a4_test::invoice5(shop(), Record{{"timestamp", 1'700'000'000'000LL}});
  EXPECT_EQ(doc.title, "A4 Invoice 5 Preview");
  EXPECT_EQ(doc.fileName, "a4_sales_invoice_5.pdf");
  const PdfFile pdf(doc.pdf);
  EXPECT_TRUE(pdf.info().contains("595.28 x 841.89 pts")) << pdf.info().toStdString();
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_TRUE(pdf.text().contains("Page 1 of 1"));
  EXPECT_EQ(a4_test::invoice5(shop(), orderWith(Record::object())).fileName, "Invoice_INV-1.pdf");
}

TEST(A4Invoice5, ItemRowsAreTintedInTurnAcrossTheWholeRow) {
  // An entry that is no map takes no number and no turn of the tint.
  const Record cart{{"a", line("Alpha", 10, 1)},
                    {"b", "not a line"},
                    {"c", line("Bravo", 20, 2)},
                    {"d", line("Charlie", 30, 1.5)}};
  const PdfFile pdf(a4_test::invoice5(shop(), orderWith(cart)).pdf);
  const QImage page = pdf.picture(1, kDpi);
  pdf.keepPicture(1, "a4_invoice_5_rows");
  // The tint follows the printed rows, not the cart entries. If "b" took a turn, Bravo would be
  // the third row and white, and Charlie the fourth and blue, so both would miss the colours
  // listed here.
  const QColor expected[] = {ui::Palette::documentPaper, ui::Palette::documentBlueTint,
                             ui::Palette::documentPaper};
  const char* names[] = {"Alpha", "Bravo", "Charlie"};
  for (int i = 0; i < 3; ++i) {
    // Exactly one match is needed, because the height of its box stands for the row in the samples
    // that follow.
    const auto words = pdf.wordsOf(names[i]);
    ASSERT_EQ(words.size(), 1u) << names[i];
    // The points lie level with the middle of the name: x = 28, 260 and 568.28. Together they show
    // that the fill runs from the first cell to the last and not just behind the text.
    const double y = words.front().box.center().y();
    // The serial cell, the free end of the name cell and the total cell.
    for (double x : {24.0 + 4, 24.0 + 36 + 200, 595.28 - 24 - 3})
      EXPECT_TRUE(test_support::sameColour(at(page, x, y), expected[i])) << names[i] << " at x " << x;
  }
  const QString text = pdf.text();
  EXPECT_TRUE(text.contains(QRegularExpression("1\\s+Alpha")));
  // The serial 3 shows that the skipped entry left no gap in the numbering. A broken quantity
  // prints with two decimals (1.50), while Bravo's whole one below prints as a bare 2.
  EXPECT_TRUE(text.contains(QRegularExpression("3\\s+Charlie\\s+1\\.50\\s+30\\.00")));
  EXPECT_TRUE(text.contains(QRegularExpression("2\\s+Bravo\\s+2\\s+20\\.00")));
}

TEST(A4Invoice5, WearsItsColours) {
  Record account = shop();
  account["licenseNumber"] = "LIC-77";
  const PdfFile pdf(a4_test::invoice5(account, orderWith(Record{{"a", line("Tea", 10, 1)}},
                                                         {{"finalTotal", 10}, {"taxableTotal", 10}}))
                        .pdf);
  const QImage page = pdf.picture(1, kDpi);
  // The accent bar in its three parts, 5 : 3 : 2 of the content width.
  const double left = 24, width = 547.28;
  // A quarter of the width lies well inside the first half of the bar, so the first teal pixel
  // down this column marks the bar's top edge.
  const auto bar = firstRowOf(page, left + width * 0.25, ui::Palette::documentTeal);
  ASSERT_TRUE(bar.has_value());
  // Four points further down is inside the bar and clear of its upper edge, where blended pixels
  // could spoil the match.
  const double barY = *bar + 4;
  // With parts of 5 : 3 : 2 the colour changes at 50 % and 80 % of the width, x = 297.64 and
  // 461.82. Each change is sampled one percent (about 5.5 pt) to either side, so a shifted border
  // shows up.
  EXPECT_TRUE(test_support::sameColour(at(page, left + width * 0.49, barY), ui::Palette::documentTeal));
  EXPECT_TRUE(test_support::sameColour(at(page, left + width * 0.51, barY), ui::Palette::documentAccentBlue));
  EXPECT_TRUE(test_support::sameColour(at(page, left + width * 0.79, barY), ui::Palette::documentAccentBlue));
  EXPECT_TRUE(test_support::sameColour(at(page, left + width * 0.81, barY), ui::Palette::documentAmber));
  // The title band under it, then the licence line.
  const auto title = pdf.wordsOf("INVOICE");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_GT(title.front().box.top(), barY);
  // Sampled at x = 29, far from the title word but level with it, so the tint must be a band and
  // not a patch behind the letters.
  EXPECT_TRUE(test_support::sameColour(at(page, left + 5, title.front().box.center().y()),
                                       ui::Palette::documentTealTint));
  EXPECT_GT(title.front().box.height(), pdf.wordsOf("LIC-77").front().box.height()) << "17 pt over 13 pt";
  EXPECT_LT(title.front().box.bottom(), pdf.wordsOf("LIC-77").front().box.top());
  // Fields are light blue, the heading cells teal, the grand total yellow.
  const auto field = pdf.wordsOf("INV-1");
  ASSERT_EQ(field.size(), 1u);
  // Four points right of the value there is no glyph, only the fill of its box.
  EXPECT_TRUE(
      test_support::sameColour(at(page, field.front().box.right() + 4, field.front().box.center().y()),
                               ui::Palette::documentBlueTint));
  const auto heading = pdf.wordsOf("S.No.");
  ASSERT_EQ(heading.size(), 1u);
  // Two points left of the word is still inside the cell's padding, so this reads the cell's fill
  // and not a letter.
  EXPECT_TRUE(
      test_support::sameColour(at(page, heading.front().box.left() - 2, heading.front().box.center().y()),
                               ui::Palette::documentTealHeading));
  const auto grand = pdf.wordsOf("Grand");
  ASSERT_FALSE(grand.empty());
  EXPECT_TRUE(test_support::sameColour(at(page, grand.front().box.left() - 3, grand.front().box.center().y()),
                                       ui::Palette::documentHighlight));
  const auto before = pdf.wordsOf("Before");
  ASSERT_EQ(before.size(), 1u);
  // The counterpart to the grand total: an ordinary line of the totals box stays white, so the
  // highlight has to belong to that one line.
  EXPECT_TRUE(test_support::sameColour(
      at(page, before.front().box.left() - 3, before.front().box.center().y()), ui::Palette::documentPaper));
  // The amber bar under the QR symbol, above its caption.
  std::vector<PdfFile::Word> tax;
  // The word "Tax" may stand elsewhere on the page too. Only a word that ends left of x = 136, the
  // right edge of the 112 pt wide symbol column, counts as the caption.
  for (const auto& w : pdf.wordsOf("Tax"))
    if (w.box.right() < 24 + 112) tax.push_back(w);
  ASSERT_EQ(tax.size(), 1u) << "the caption under the symbol";
  bool amber = false;
  // Searches the 8 pt above the caption along the middle of the column, x = 80. A step of 0.25 pt
  // is half a pixel at this resolution, so no pixel row is jumped over and even a thin bar is
  // found.
  for (double y = tax.front().box.top() - 8; y < tax.front().box.top(); y += 0.25)
    amber = amber || test_support::sameColour(at(page, 24 + 56, y), ui::Palette::documentAmber);
  EXPECT_TRUE(amber);
}

TEST(A4Invoice5, QrCaptionsFollowTheKindOfCode) {
  struct Case {
    bool stored;
    const char* english;
  };
  for (const Case c : {Case{true, "Tax QR"}, Case{false, "Invoice QR - Not ZATCA"}}) {
    Record account = shop();
    // The tax number is blank in both cases, so the stored code alone decides the caption: a
    // stored code keeps the tax caption even for a shop without a number.
    account["taxNo"] = "";
    Record extra = Record::object();
    if (c.stored) extra["zatcaQr"] = "AQVTaG9w";
    const QString text = PdfFile(a4_test::invoice5(account, orderWith(Record::object(), extra)).pdf).text();
    EXPECT_TRUE(text.contains(c.english)) << c.english;
    // Checks both directions, so a page that printed the two captions together would fail as well.
    EXPECT_EQ(text.contains("Not ZATCA"), !c.stored);
  }
}

TEST(A4Invoice5, ANoMapCartGivesTheHeadingAndOneEmptyUntintedRow) {
  // The cart is a list here. Its entries are not read as items, and the table still draws one
  // blank row.
  const PdfFile pdf(a4_test::invoice5(shop(), orderWith(Record::array({1, 2}))).pdf);
  const QImage page = pdf.picture(1, kDpi);
  const auto heading = pdf.wordsOf("S.No.");
  ASSERT_EQ(heading.size(), 1u);
  // Just under the heading cells, inside the empty row.
  const double y = heading.front().box.bottom() + 20;
  // x = 124 lies right of the serial column. White here means the blank row starts with the
  // untinted turn, just as a first item does.
  EXPECT_TRUE(test_support::sameColour(at(page, 24 + 100, y), ui::Palette::documentPaper));
}

TEST(A4Invoice5, ThePageAsPeopleSeeIt) {
  Record account = shop();
  account["arabicName"] = "متجر الزاوية";
  account["arabicAddress"] = "طريق الملك ١";
  account["crNo"] = "1010101010";
  account["licenseNumber"] = "رخصة ٤٤";
  account["termsConditions"] =
      "Goods once sold are exchanged within 7 days.\nالبضاعة المباعة تستبدل خلال ٧ أيام.";
  account["currencySymbol"] = "SAR";
  const Record cart{{"a", line("Arabic Coffee", 25, 2, 15, "exclusive")},
                    {"b", Record{{"name", "Dates Box"},
                                 {"secondName", "علبة تمر"},
                                 {"note", "gift wrap"},
                                 {"price", 40},
                                 {"quantity", 1},
                                 {"tax", 15}}},
                    {"c", line("Cardamom", 12.5, 1.5, 15)}};
  // The sums agree with each other: 50 + 45.26 paid and 82.83 + 12.43 taxed both make 95.26, so
  // the kept picture shows a believable totals box.
  const Record order = orderWith(cart, {{"customerName", "Omar"},
                                        {"customerArabicName", "عمر"},
                                        {"customerPhone", "0501234567"},
                                        {"customerAddress", "Olaya Street"},
                                        {"paymentMethod", "split"},
                                        {"cashAmount", 50},
                                        {"cardAmount", 45.26},
                                        {"taxableTotal", 82.83},
                                        {"taxTotal", 12.43},
                                        {"finalTotal", 95.26},
                                        {"billNote", "Deliver after 5 pm"}});
  const PdfFile pdf(a4_test::invoice5(account, order).pdf);
  // The picture is the main yield of this test, kept for a person to look at. The one check after
  // it only shows that the page was written down to the bill note.
  pdf.keepPicture(1, "a4_invoice_5");
  EXPECT_TRUE(pdf.text().contains("Deliver after 5 pm"));
}

}  // namespace
