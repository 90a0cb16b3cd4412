// The two bilingual invoices as an outsider reads them: the page size from
// pdfinfo, the amounts and words from pdftotext, their places from its word
// boxes, the QR symbol scanned from a picture of the page, the tints looked
// up on the picture.

#include <tests/app/a4/a4_fixture.h>

#include <app/a4/a4_frame.h>
#include <app/a4_pages/a4_preview.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>

#include <tests/support/qr_reader.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <QColor>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using a4_test::line;
using a4_test::orderWith;
using a4_test::PdfFile;
using a4_test::Record;
using a4_test::shop;

// A word of Latin letters (the Arabic labels come out in presentation forms).
bool isLatinWord(const QString& word) {
  // The pattern is built once and reused for each word. Both ends are anchored, so "S.No.",
  // "100.00" and mixed words drop out, and only pure A-Z words pass.
  static const QRegularExpression latin(QStringLiteral("^[A-Za-z]+$"));
  return latin.match(word).hasMatch();
}

// The -layout text line that holds `word`.
QString lineWith(const QString& text, const QString& word) {
  // Takes the first line that holds the word. simplified() shrinks the padding between columns to
  // single blanks, so a whole table row can be compared with one plain string.
  for (const QString& l : text.split('\n'))
    if (l.contains(word)) return l.simplified();
  // A word that is nowhere gives an empty string, so the caller's comparison fails with a readable
  // message.
  return {};
}

TEST(A4Invoice2, IsAnA4PageWithTheLineAmountsOfEachTaxType) {
  // Each line stands for one way of taxing, with price, quantity, rate and tax type in that order
  // after the name. The last two leave the type out, and the third also leaves out the rate.
  const Record cart{{"k1", line("Exclusive Widget", 100, 2, 15, "exclusive")},
                    {"k2", line("Inclusive Widget", 100, 2, 15, "inclusive")},
                    {"k3", line("Half Box", 4, 1.5)},
                    {"k4", line("Untaxed Gadget", 10, 2, -5)}};
  const auto doc = a4_test::invoice2(shop(), orderWith(cart));
  const PdfFile pdf(doc.pdf);
  EXPECT_TRUE(pdf.info().contains("595.28 x 841.89 pts")) << pdf.info().toStdString();
  EXPECT_EQ(pdf.pages(), 1);
  const QString text = pdf.text();
  // Tax on top: 2 x 100 = 200, 15 % of it is 30, so the line total is 230.
  EXPECT_EQ(lineWith(text, "Exclusive Widget"), "1 Exclusive Widget 2 100.00 30.00 230.00");
  // Tax inside the price: the total stays 200 and the tax is the part contained in it, 200 - 200 /
  // 1.15 = 26.09.
  EXPECT_EQ(lineWith(text, "Inclusive Widget"), "2 Inclusive Widget 2 100.00 26.09 200.00");
  // No rate means no tax: 1.5 x 4 = 6.00. The broken quantity gets two decimals, the whole ones
  // above do not.
  EXPECT_EQ(lineWith(text, "Half Box"), "3 Half Box 1.50 4.00 0.00 6.00");
  // The rate of -5 counts as zero. Taken as it is, it would have lowered the total or printed a
  // tax below zero.
  EXPECT_EQ(lineWith(text, "Untaxed Gadget"), "4 Untaxed Gadget 2 10.00 0.00 20.00") << "a negative rate";
  EXPECT_FALSE(text.contains("k1")) << "the cart's keys are never printed";
  EXPECT_EQ(doc.fileName, "Invoice_INV-1.pdf");
  EXPECT_EQ(doc.title, "A4 Invoice 2 Preview");
}

TEST(A4Invoice2, ShowsTheSixTotalLinesInOrderEvenWhenZero) {
  // An empty cart with no extra totals: each line of the box must still be drawn and show its
  // zero.
  const auto doc = a4_test::invoice2(shop(), orderWith(Record::object()));
  const PdfFile pdf(doc.pdf);
  // The labels of the totals box start 6 pt inside its left edge.
  const double labelX = 595.28 - 24 - 270 + 6;
  // Words above the table can begin at the same x by chance, so the lower edge of the heading row
  // shuts them out.
  const double below = pdf.wordsOf("S.No.").front().box.bottom();
  // Height comes first in the pair so that a plain sort orders the labels from top to bottom,
  // whatever order the words were read in.
  std::vector<std::pair<double, QString>> labels;
  // Only the first word of a label starts at the left edge (x = 307.28, give or take 1.5 pt). Each
  // line therefore adds one word, and "Grand Total" is found as "Grand".
  for (const auto& w : pdf.words())
    if (std::abs(w.box.left() - labelX) < 1.5 && w.box.top() > below && isLatinWord(w.text))
      labels.emplace_back(w.box.top(), w.text);
  std::sort(labels.begin(), labels.end());
  QStringList order;
  for (const auto& [y, t] : labels) order << t;
  EXPECT_EQ(order, (QStringList{"Total", "Discount", "Net", "Before", "VAT", "Grand"}));
  EXPECT_GE(pdf.text().count("0.00"), 7) << "six totals and the payment column";
}

TEST(A4Invoice2, PaymentMethodShownAndSplitParts) {
  struct Case {
    Record extra;
    QStringList shown, hidden;
  };
  // The cases in turn: UPI is printed under the name Transfer; an order with nothing extra shows
  // Cash; a mixed payment lists its parts but drops one of zero; an amount given as text ("5")
  // counts while a negative one is dropped; and a plain Cash order ignores a stray card amount,
  // since parts belong to split payments only.
  const Case cases[] = {
      {{{"paymentMethod", "UPI"}}, {"Transfer"}, {"UPI"}},
      {Record::object(), {"Cash"}, {}},
      {{{"paymentMethod", "MIXED"}, {"cashAmount", 20}, {"cardAmount", 0}},
       {"MIXED", "Cash", "20.00"},
       {"Card"}},
      {{{"paymentMethod", "split"}, {"cardAmount", "5"}, {"upiAmount", 7}, {"creditAmount", -1}},
       {"Card", "Transfer", "7.00"},
       {"Credit"}},
      {{{"paymentMethod", "Cash"}, {"cardAmount", 9}}, {"Cash"}, {"Card"}},
  };
  for (const Case& c : cases) {
    const PdfFile pdf(a4_test::invoice2(shop(), orderWith(Record::object(), c.extra)).pdf);
    // Whole words are compared, not pieces of the page text, so a hidden word cannot be found by
    // accident inside a longer one.
    QStringList words;
    for (const auto& w : pdf.words()) words << w.text;
    for (const QString& s : c.shown)
      EXPECT_TRUE(words.contains(s)) << c.extra.dump() << " " << s.toStdString();
    for (const QString& s : c.hidden)
      EXPECT_FALSE(words.contains(s)) << c.extra.dump() << " " << s.toStdString();
  }
}

TEST(A4Invoice2, AmountsCarryTheCurrencyPrefixOrStandBare) {
  const Record order = orderWith(Record::object(), {{"finalTotal", 12.5}});
  // The shop record as it comes brings no currency onto the page, so the amount stands alone.
  const QString bare = PdfFile(a4_test::invoice2(shop(), order).pdf).text();
  EXPECT_TRUE(lineWith(bare, "Grand").endsWith("12.50")) << lineWith(bare, "Grand").toStdString();
  EXPECT_FALSE(bare.contains("SAR"));
  Record account = shop();
  // The Arabic riyal sign is not printed as given: the amount has to come out with the Latin "SAR"
  // in front.
  account["currencySymbol"] = "ر.س";
  const QString riyal = PdfFile(a4_test::invoice2(account, order).pdf).text();
  EXPECT_TRUE(lineWith(riyal, "Grand").endsWith("SAR 12.50")) << lineWith(riyal, "Grand").toStdString();
}

TEST(A4Invoices, LongTablesRunOverPagesWithTheHeadingOnceOrAtopEveryPage) {
  struct Case {
    const char* design;
    // A plain function pointer lets both designs run through the same body. They differ only in
    // whether the heading row is repeated.
    a4::A4Document (*make)(const Record&, const Record&);
    bool repeated;
  };
  Record cart = Record::object();
  // Seventy lines are more than one page holds, which the test asserts before it relies on it. The
  // number in each name makes a lost line traceable.
  for (int i = 1; i <= 70; ++i)
    cart["line" + std::to_string(i)] = line(("Item number " + std::to_string(i)).c_str(), 1, 1);
  const Record order = orderWith(cart);
  for (const Case c : {Case{"a4_2", &a4_test::invoice2, false}, Case{"a4_5", &a4_test::invoice5, true}}) {
    const auto doc = c.make(shop(), order);
    const PdfFile pdf(doc.pdf);
    const int pages = pdf.pages();
    ASSERT_GE(pages, 2) << c.design;
    // The page count that the document reports about itself must agree with the count read from
    // the finished PDF.
    EXPECT_EQ(doc.pages, pages) << c.design;
    const QString text = pdf.text();
    // The column title serves as a marker for the heading row: one hit in all for design 2, one
    // hit per page for design 5.
    EXPECT_EQ(text.count("Item Name"), c.repeated ? pages : 1) << c.design;
    const auto words = pdf.words();
    for (int p = 1; p <= pages; ++p) {
      EXPECT_TRUE(pdf.text(p).contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages)))
          << c.design << " page " << p;
      if (!c.repeated) continue;
      // The huge start value means "not seen on this page". Any real position is far smaller, so
      // the minimum replaces it at the first hit.
      double heading = 1e9, firstItem = 1e9;
      for (const auto& w : words) {
        if (w.page != p) continue;
        if (w.text == "S.No.") heading = std::min(heading, w.box.top());
        // Each item name contains the word "number", so the smallest top among them is the first
        // item row of the page.
        if (w.text == "number") firstItem = std::min(firstItem, w.box.top());
      }
      EXPECT_LT(heading, 1e9) << c.design << " page " << p;
      // A last page may hold totals and no items. The heading is still required there, but there
      // is no row to compare it with.
      if (firstItem < 1e9) {
        EXPECT_LT(heading, firstItem) << c.design << " page " << p;
      }
    }
    // The blank after the number matters: without it "Item number 1" would also be found in "Item
    // number 10", and a lost first line would go unnoticed.
    for (int i = 1; i <= 70; ++i)
      EXPECT_TRUE(text.contains(QStringLiteral("Item number %1 ").arg(i))) << c.design << " " << i;
  }
}

TEST(A4Invoice2, ACartThatIsNoMapGivesTheHeadingAndOneEmptyRow) {
  // Uses the place of the grand total as a ruler for the table: each extra row pushes it down, so
  // equal heights mean equally tall tables. A page without the word gives -1.
  const auto grandTop = [](const Record& order) {
    const auto words = PdfFile(a4_test::invoice2(shop(), order).pdf).wordsOf("Grand");
    return words.empty() ? -1.0 : words.front().box.top();
  };
  const double oneRow = grandTop(orderWith(Record{{"a", line("A", 1, 1)}}));
  // Without this guard a page that lost its grand total would give -1 everywhere, and all the
  // comparisons below would pass.
  ASSERT_GT(oneRow, 0);
  // A list, a bare text and a map whose entries are no maps: each must leave one blank row, as
  // tall as the row of a real item. The list even holds a proper line, which still must not be
  // printed.
  for (const Record& cart : {Record::array({line("A", 1, 1)}), Record("text"), Record{{"a", 1}, {"b", "x"}}})
    EXPECT_NEAR(grandTop(orderWith(cart)), oneRow, 0.5) << cart.dump();
  Record noCart = orderWith(Record::object());
  // The key missing altogether is a different path from a cart of the wrong kind, and has to end
  // the same way.
  noCart.erase("cart");
  EXPECT_NEAR(grandTop(noCart), oneRow, 0.5);
}

TEST(A4Invoice2, TheQrScansBackAsTheTaxTlv) {
  Record account = shop();
  const Record order = orderWith(Record::object(), {{"finalTotal", 115}, {"taxTotal", 15}});
  const PdfFile pdf(a4_test::invoice2(account, order).pdf);
  // The symbol is scanned from the drawn page, so its size, contrast and quiet margin are tested
  // along with its content.
  const QStringList codes = test_support::readQrCodes(pdf.picture(1, 150));
  ASSERT_EQ(codes.size(), 1);
  const QByteArray tlv = QByteArray::fromBase64(codes.front().toLatin1());
  QStringList values;
  // Each field is a tag byte, a length byte and the value, so the step is 2 plus the length:
  // "Shop" has 4 bytes and the next field starts 6 further on. The cast to quint8 keeps lengths
  // over 127 from turning negative, and the i + 1 test stops before a length byte that is not
  // there.
  for (int i = 0; i + 1 < tlv.size(); i += 2 + quint8(tlv[i + 1]))
    values << QString::number(quint8(tlv[i])) + "=" + QString::fromUtf8(tlv.mid(i + 2, quint8(tlv[i + 1])));
  // The time is written in UTC with milliseconds, and the amounts as text with two decimals, the
  // total before the tax.
  EXPECT_EQ(values, (QStringList{"1=Shop", "2=300000000000003", "3=2023-11-14T22:13:20.000Z", "4=115.00",
                                 "5=15.00"}));
  EXPECT_TRUE(pdf.text().contains("Tax QR"));
  EXPECT_FALSE(pdf.text().contains("Not ZATCA"));

  // One digit short, 14 instead of 15. The number no longer counts as a tax number, so the same
  // order gets the information code, which is plain JSON and not base64.
  account["taxNo"] = "30000000000003";
  const PdfFile info(a4_test::invoice2(account, order).pdf);
  const QStringList infoCodes = test_support::readQrCodes(info.picture(1, 150));
  ASSERT_EQ(infoCodes.size(), 1);
  EXPECT_TRUE(infoCodes.front().startsWith(R"({"type":"INVOICE_INFORMATION_ONLY_NOT_ZATCA")"));
  EXPECT_TRUE(info.text().contains("Invoice QR - Not ZATCA"));
}

TEST(A4Invoice2, FieldBoxesShowWhatTheirKeysHold) {
  // The id is null on purpose. The file name then falls back to the bill number, while the number
  // box on the page does not.
  const Record order = orderWith(Record::object(), {{"id", nullptr},
                                                    {"billNo", "B-9"},
                                                    {"customerName", "Sara"},
                                                    {"customerArabicName", "Sara"},
                                                    {"customerMobile", "0559999999"},
                                                    {"customerVatNo", "399999999999993"}});
  const auto doc = a4_test::invoice2(shop(), order);
  const QString text = PdfFile(doc.pdf).text();
  EXPECT_EQ(doc.fileName, "Invoice_B-9.pdf");
  EXPECT_FALSE(text.contains("B-9")) << "the invoice number box shows the id only";
  EXPECT_EQ(text.count("Sara"), 1) << "one name when both are the same";
  EXPECT_FALSE(text.contains("0559999999")) << "the phone box reads customerPhone only";
  EXPECT_EQ(doc.customerPhone, "0559999999") << "the preview gets the mobile all the same";
  EXPECT_TRUE(text.contains("399999999999993"));
  // The date is printed in local time. 22:13 UTC on the 14th is already the 15th wherever the
  // clock is two hours or more ahead, so either day is right.
  EXPECT_TRUE(text.contains("14/11/2023") || text.contains("15/11/2023"));
}

TEST(A4Invoice2, ALongItemTextIsCutAtThreeLines) {
  const std::string longName(400, 'w');
  Record l = line("", 1, 1);
  // Four unbroken runs of 60 letters stand between the first and the last word, so the text needs
  // more than three lines and "End" falls in the part that is cut.
  l["name"] = "Start " + std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z') +
              " " + std::string(60, 'q') + " End";
  const QString text = PdfFile(a4_test::invoice2(shop(), orderWith(Record{{"a", l}})).pdf).text();
  EXPECT_TRUE(text.contains("Start"));
  EXPECT_FALSE(text.contains("End")) << "the lines past the third are cut";
}

TEST(A4Invoice4, LooksAsItsDesignSays) {
  Record account = shop();
  const Record order =
      orderWith(Record{{"a", line("Tea", 10, 1)}},
                {{"paymentMethod", "Split"}, {"cashAmount", 4}, {"cardAmount", 6}, {"finalTotal", 10}});
  const auto doc = a4_test::invoice4(account, order);
  EXPECT_EQ(doc.title, "A4 Invoice 4 Preview");
  const PdfFile pdf(doc.pdf);
  std::vector<PdfFile::Word> name;
  // The shop's name may appear in other places as well. The limit of 100 pt keeps the one in the
  // left part of the head.
  for (const auto& w : pdf.wordsOf("Shop"))
    if (w.box.left() < 100) name.push_back(w);
  const auto email = pdf.wordsOf("shop@example.com");
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(email.size(), 1u);
  // The half point allows for two boxes that touch or overlap by a hair.
  EXPECT_LT(name.front().box.bottom(), email.front().box.top() + 0.5) << "the name above the e-mail";
  EXPECT_LT(name.front().box.left(), 40);
  EXPECT_GT(name.front().box.height(), email.front().box.height()) << "13 pt over 8 pt";
  EXPECT_EQ(pdf.wordsOf("INVOICE").size(), 1u);

  // The two captions one under the other below the symbol.
  std::vector<PdfFile::Word> tax;
  for (const auto& w : pdf.wordsOf("Tax"))
    if (w.box.right() < 24 + 112) tax.push_back(w);
  ASSERT_EQ(tax.size(), 1u) << "the caption under the symbol";
  double below = 1e9;
  // Finds the nearest word under the tax caption inside the symbol column. If there is none, the
  // value stays at 1e9 and the distance check fails, so a missing second caption is caught too.
  for (const auto& w : pdf.words())
    if (w.box.top() > tax.front().box.bottom() - 0.5 && w.box.right() < 24 + 112 && w.box.top() < below)
      below = w.box.top();
  EXPECT_LT(below - tax.front().box.bottom(), 4) << "the Arabic caption follows with no gap";

  // Only the grand total line is tinted; split parts are white.
  const QImage page = pdf.picture(1, 144);
  pdf.keepPicture(1, "a4_invoice_4_en");
  // Reads the fill 3 pt left of a word at its middle height. Labels start 6 pt inside their cell,
  // so that point is still in the cell and free of ink. The factor 2 belongs to the 144 dpi of the
  // picture and must change with it.
  const auto fillLeftOf = [&](const PdfFile::Word& w) {
    return page.pixelColor(int((w.box.left() - 3) * 2), int(w.box.center().y() * 2));
  };
  const double labelX = 595.28 - 24 - 270 + 6;
  const double tableTop = pdf.wordsOf("S.No.").front().box.bottom();
  int lines = 0;
  for (const auto& w : pdf.words()) {
    // Same filter as for the totals of design 2: the label edge at x = 307.28, below the heading
    // row, Latin words only.
    if (std::abs(w.box.left() - labelX) > 1.5 || w.box.top() < tableTop || !isLatinWord(w.text)) continue;
    ++lines;
    const QColor expected = w.text == "Grand" ? ui::Palette::documentSlateTint : ui::Palette::documentPaper;
    EXPECT_TRUE(test_support::sameColour(fillLeftOf(w), expected)) << w.text.toStdString();
  }
  // Without the count, a filter that matched nothing would let the colour checks in the loop pass
  // unseen.
  EXPECT_EQ(lines, 6);
  for (const char* part : {"Cash", "Card"}) {
    const auto words = pdf.wordsOf(part);
    ASSERT_FALSE(words.empty()) << part;
    // Where a word occurs more than once, the last match is the one sampled.
    EXPECT_TRUE(test_support::sameColour(fillLeftOf(words.back()), ui::Palette::documentPaper)) << part;
  }
  // The heading cells are tinted.
  const auto heading = pdf.wordsOf("S.No.");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_TRUE(test_support::sameColour(fillLeftOf(heading.front()), ui::Palette::documentSlateTint));
}

TEST(A4Invoice4, InformationQrHasBothCaptions) {
  Record account = shop();
  // A blank tax number is enough to turn the code into the information kind, so the tax caption
  // must be gone and not just joined by the other.
  account["taxNo"] = "";
  const QString text = PdfFile(a4_test::invoice4(account, orderWith(Record::object())).pdf).text();
  EXPECT_TRUE(text.contains("Invoice QR - Not ZATCA"));
  EXPECT_FALSE(text.contains("Tax QR"));
}

TEST(A4Invoices, AnArabicCompanyPrintsInBothDesigns) {
  const Record account{{"name", "Corner Shop"},
                       {"arabicName", "متجر الزاوية"},
                       {"taxNo", "310122393500003"},
                       {"crNo", "1010101010"},
                       {"address", "King Fahd Road, Riyadh"},
                       {"arabicAddress", "طريق الملك فهد، الرياض"},
                       {"phone", "0112345678"},
                       {"email", "info@corner.example"},
                       {"licenseNumber", "رخصة 7788"},
                       {"currencySymbol", "ر.س"},
                       {"logo", "assets/images/2748558.png"},
                       {"termsConditions", "Goods once sold are not returned.\nالبضاعة المباعة لا ترد"}};
  Record cart = Record::object();
  cart["a"] = line("Arabic Coffee", 25, 2, 15, "exclusive");
  cart["a"]["secondName"] = "قهوة عربية";
  cart["a"]["note"] = "No sugar";
  cart["b"] = line("Dates Box", 40, 1.5, 15);
  const Record order = orderWith(cart, {{"customerName", "Ahmed"},
                                        {"customerArabicName", "أحمد"},
                                        {"customerPhone", "0501234567"},
                                        {"customerAddress", "حي النخيل"},
                                        {"paymentMethod", "Split"},
                                        {"cashAmount", 50},
                                        {"cardAmount", 60},
                                        {"taxableTotal", 110},
                                        {"taxTotal", 16.5},
                                        {"finalTotal", 126.5},
                                        {"billNote", "Deliver after 5 pm"}});
  // Both designs get the same records, so the two kept pictures can be laid side by side.
  const PdfFile two(a4_test::invoice2(account, order).pdf);
  const PdfFile four(a4_test::invoice4(account, order).pdf);
  two.keepPicture(1, "a4_invoice_2_arabic_company");
  four.keepPicture(1, "a4_invoice_4_arabic_company");
  // Pointers let the loop visit the two files without copying them.
  for (const PdfFile* pdf : {&two, &four}) {
    EXPECT_EQ(pdf->pages(), 1);
    const QString text = pdf->text();
    // Only the digits of the licence text are looked for, because the Arabic letters around them
    // come back from the PDF in other code points than they went in.
    EXPECT_TRUE(text.contains("7788"));
    EXPECT_TRUE(text.contains("No sugar"));
    // With a logo, Arabic fields, terms and a note on the page, the symbol must still be readable,
    // and nothing else may be taken for a code.
    EXPECT_EQ(test_support::readQrCodes(pdf->picture(1, 150)).size(), 1);
  }
}

TEST(A4Invoices, AMissingFontEndsTheEntryWithAnErrorAndOpensNothing) {
  test_support::TempDataRoot root;
  ui::Navigator navigator;
  navigator.resize(800, 900);
  auto* home = new QWidget;
  (void)navigator.push(home);
  // This setting outlives the call and affects each document made afterwards, so it has to be
  // undone at the end of the test.
  a4::setInvoiceFontKeyForTesting("assets/fonts/NoSuchFont.ttf");
  const Record order = orderWith(Record{{"a", line("Tea", 10, 1)}});
  // The error has to come out through the task that opens the preview. A failure that was
  // swallowed there would leave the user with no page and no message.
  for (const char* design : {"a4_2", "a4_3", "a4_4", "a4_5"})
    EXPECT_ANY_THROW(test_support::runTask(a4::openA4Preview(design, shop(), false, home, order)));
  // The braced list works only while all four functions have the same type. The basic invoice
  // takes a language flag as well, so it gets its own loop below.
  for (auto make : {&a4::A4SalesInvoice2::makeDocument, &a4::A4SalesInvoice3::makeDocument,
                    &a4::A4SalesInvoice4::makeDocument, &a4::A4SalesInvoice5::makeDocument})
    EXPECT_ANY_THROW(test_support::runTask(make(shop(), order)));
  for (bool isArabic : {false, true}) {
    EXPECT_ANY_THROW(
        test_support::runTask(a4::openA4Preview(QStringLiteral("a4"), shop(), isArabic, home, order)));
    EXPECT_ANY_THROW(test_support::runTask(a4::A4SalesInvoice::makeDocument(shop(), isArabic, order)));
  }
  // Puts the font setting back for the tests that run later in the same process. The checks above
  // are EXPECT and not ASSERT, because an ASSERT would leave the function early and skip this
  // line.
  a4::setInvoiceFontKeyForTesting({});
  // Only the home page pushed at the start is left, so none of the failed openings put a page on
  // the stack.
  EXPECT_EQ(navigator.depth(), 1);
}

}  // namespace
