/*
 * Checks the bytes and pictures a receipt is printed from, without a printer. Plain text is
 * compared chunk by chunk with the expected ESC/POS commands, while painted lines are either read
 * from their raster header or decoded back into a picture whose dark pixels are measured. The
 * small helpers for ink, text lines and paper edges serve those measurements. Painted lines share
 * one static cache, so a test that counts its entries clears it first. The later tests cover QR
 * codes, tax notes on items and the logo, where sizes follow from the 384 dots of 58 mm paper and
 * the 576 dots of 80 mm paper.
 */
#include <tests/support/escpos_picture.h>

#include <app/printing/print_localizations.h>
#include <app/printing/qr_symbol.h>
#include <app/printing/receipt_logo.h>
#include <app/printing/receipt_ticket.h>
#include <app/ui/theme.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using printing::Align;
using printing::ReceiptTicket;
using printing::TextStyles;

// fromHex skips characters that are not hex digits, so the spaces in the literals only group the
// commands.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Both stay zero when the bytes hold no raster command.
struct RasterHeader {
  int bytesPerRow = 0;
  int rows = 0;
};
// The GS v 0 header of raster bytes.
RasterHeader headerOf(const QByteArray& raster) {
  const qsizetype at = raster.indexOf(hex("1d763000"));
  if (at < 0) return {};
  // The cast matters for bytes from 0x80 up, which a signed char would turn negative.
  const auto b = [&](qsizetype i) { return int(static_cast<unsigned char>(raster[at + 4 + i])); };
  // Width and height are sent low byte first: 2c 01 reads as 44 + 256 = 300 rows.
  return {b(0) | (b(1) << 8), b(2) | (b(3) << 8)};
}

// ---- text lines

TEST(ReceiptTextLine, StyleHeaderThenEachRunEndingInAFeed) {
  // Without maxChars the line is cut at the paper's own width. The first expected chunk is the
  // style header and the others are the printed pieces.
  struct Case {
    const char* name;
    QString text;
    TextStyles styles;
    std::optional<int> maxChars;
    int linesAfter;
    std::vector<QByteArray> chunks;  // without the FS . in front
  };
  // The byte after 1b21 holds the style, 08 for bold and 10 for double height, and the byte after
  // 1b61 the alignment: 00 left, 01 centre, 02 right. Bold with double height sends 10, not 18.
  const Case cases[] = {
      {"empty text", "", {}, std::nullopt, 0, {hex("1b2100 1b6100"), "\n"}},
      {"bold centred", "Hi", TextStyles::centred(true), std::nullopt, 0, {hex("1b2108 1b6101"), "Hi\n"}},
      {"double height stays 16 when bold",
       "T",
       {true, Align::right, true, false},
       std::nullopt,
       0,
       {hex("1b2110 1b6102"), "T\n"}},
      {"lines at \\n, an empty piece alone",
       "a\n\nb",
       {},
       std::nullopt,
       0,
       {hex("1b2100 1b6100"), "a\n", "\n", "b\n"}},
      {"cut at maxCharsPerLine", "abcdefg", {}, 3, 0, {hex("1b2100 1b6100"), "abc\n", "def\n", "g\n"}},
  };
  for (const Case& c : cases) {
    ReceiptTicket t(80);
    t.text(c.text, c.styles, c.linesAfter, c.maxChars);
    // Stops here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(t.chunks().size(), c.chunks.size()) << c.name;
    for (std::size_t i = 0; i < c.chunks.size(); ++i)
      EXPECT_EQ(t.chunks()[i], hex("1c2e") + c.chunks[i]) << c.name << " chunk " << i;
  }
}

TEST(ReceiptTextLine, CutsAtTheCharactersPerLineOfThePaper) {
  for (auto [paper, perLine] : {std::pair{58, 32}, {80, 44}}) {
    ReceiptTicket t(paper);
    EXPECT_EQ(t.charsPerLine(), perLine);
    // One character too many gives three chunks: the style header, a full line and the one left
    // over.
    t.text(QString(perLine + 1, 'x'));
    ASSERT_EQ(t.chunks().size(), 3u) << paper;
    // Two bytes of FS . in front and the line feed behind, so 2 + 32 + 1 = 35 bytes on 58 mm.
    EXPECT_EQ(t.chunks()[1].size(), 2 + perLine + 1) << paper;
    // Adds chunks 3 and 4, a header of its own and then a full line of dashes.
    t.separator();
    EXPECT_EQ(t.chunks()[3], hex("1c2e 1b2108 1b6100")) << "bold, left";
    EXPECT_EQ(t.chunks()[4], hex("1c2e") + QByteArray(perLine, '-') + "\n");
  }
}

// A header line longer than the paper breaks between its parts, else
// between its words; a word longer than a line is split at the line's end.
// No character is lost: the lines hold the text but for the spaces broken at.
TEST(ReceiptTextLine, WrapsBetweenPartsAndWordsAndLosesNoCharacter) {
  struct Case {
    const char* name;
    QString text;
    int limit;
    QStringList lines;
  };
  // A break after a comma wins over a later space. "VAT: 300000000000003, FSSAI:" has 28
  // characters and would fit in 32, yet the line ends at the comma so that the label stays with
  // its number. The contact line has 38 characters, so it breaks at 32 and stays whole at 44.
  const Case cases[] = {
      {"the contact line on 58 mm",
       "+966 50 123 4567, owner@alnoor.example",
       32,
       {"+966 50 123 4567,", "owner@alnoor.example"}},
      {"the tax and licence line on 58 mm",
       "VAT: 300000000000003, FSSAI: 1010123456",
       32,
       {"VAT: 300000000000003,", "FSSAI: 1010123456"}},
      {"both whole on 80 mm",
       "+966 50 123 4567, owner@alnoor.example",
       44,
       {"+966 50 123 4567, owner@alnoor.example"}},
      {"between words without a comma",
       "King Fahd Road Olaya District",
       16,
       {"King Fahd Road", "Olaya District"}},
      {"a word longer than the line",
       "INV-LW0123456789abcdef0123456789abcdef-0009",
       32,
       {"INV-LW0123456789abcdef0123456789", "abcdef-0009"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceiptTicket::wrapAtSpaces(c.text, c.limit), c.lines) << c.name;
    ReceiptTicket t(58);
    t.text(c.text, {}, 0, c.limit);
    QString printed;
    // Skips the style header at index 0 and the two bytes of FS . before each line.
    for (std::size_t i = 1; i < t.chunks().size(); ++i) printed += QString::fromUtf8(t.chunks()[i].mid(2));
    // Spaces are taken out on both sides because the ones broken at are not printed; everything
    // else must match in order.
    EXPECT_EQ(printed.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(c.text).remove(QLatin1Char(' ')))
        << c.name;
  }
}

TEST(ReceiptFeed, OnlyOneTo255Lines) {
  ReceiptTicket t(80);
  // The count travels in a single byte, so 256 cannot be sent; a count outside the range adds no
  // chunk at all.
  for (int n : {0, -1, 256}) t.feed(n);
  EXPECT_TRUE(t.chunks().empty());
  t.feed(255);
  // The third argument asks for lines after the text, which go out as a feed command of their own.
  t.text("x", {}, 2);
  EXPECT_EQ(t.chunks().front(), hex("1b64ff"));
  EXPECT_EQ(t.chunks().back(), hex("1b6402")) << "feeds carry no FS .";
}

// ---- painted or text

TEST(ReceiptLocalizedText, PaintsWhatThePrinterCannotShow) {
  struct Case {
    QString text;
    const char* language;
    bool painted;
  };
  // For "en" the characters decide: plain ASCII and line ends go as text, while an accent, Arabic
  // or a tab is painted. For "fr" and "tr" even the plain word Total is painted.
  for (const Case& c : {Case{"Total", "en", false},
                        {"Total", "fr", true},
                        {"Total", "tr", true},
                        {"Café", "en", true},
                        {"مرحبا", "en", true},
                        {"line\r\nnext", "en", false},
                        {"tab\there", "en", true}}) {
    EXPECT_EQ(ReceiptTicket::needsTextBitmap(c.text, c.language), c.painted) << c.text.toStdString();
    ReceiptTicket t(80);
    t.localizedText(c.text, c.language, 80, {}, 1);
    const QByteArray all = t.bytes();
    // The raster command has to appear exactly when the line is painted, which ties
    // needsTextBitmap to what localizedText really sends.
    EXPECT_EQ(all.contains(hex("1d763000")), c.painted) << c.text.toStdString();
    if (c.painted) {
      EXPECT_EQ(t.chunks()[0], hex("1c2e 1b2100 1b6100")) << "the raster preamble";
      EXPECT_EQ(t.chunks().back(), hex("1b6401"));
    }
  }
}

TEST(ReceiptPaintedLine, ArabicFillsTheRowsOfThePaper) {
  // One bit for each dot: 576 / 8 = 72 bytes a row on 80 mm and 384 / 8 = 48 on 58 mm.
  for (auto [paper, perRow] : {std::pair{80, 72}, {58, 48}}) {
    const QByteArray raster = ReceiptTicket::textBytes("فاتورة ضريبية مبسطة", paper, {});
    const RasterHeader h = headerOf(raster);
    EXPECT_EQ(h.bytesPerRow, perRow) << paper;
    EXPECT_GT(h.rows, 10) << paper;
    // 1b3300 sets the line spacing to zero before the picture, and the 1b32 at the end brings the
    // default back for the text that follows.
    EXPECT_TRUE(raster.startsWith(hex("1b3300 1d763000")));
    EXPECT_TRUE(raster.endsWith(hex("0a 1b32")));
    // The 11 bytes in front are 3 for the spacing, 4 for the command and 4 for the size; the 3
    // behind are the line feed and 1b32.
    EXPECT_EQ(raster.size(), 11 + perRow * h.rows + 3);
  }
}

// Where the ink of a painted line stands: columns of its compacted picture.
std::pair<int, int> inkColumns(const QImage& picture) {
  // Start values beyond both edges: a picture without ink comes back with left greater than right.
  int left = picture.width(), right = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

// All three lines are painted 576 dots wide. The first two ask for left alignment, and the single
// Arabic letter is enough to move the second one to the right edge.
TEST(ReceiptPaintedLine, ALeftLineWithAnArabicLetterStandsAtTheRight) {
  const QImage latin = ReceiptTicket::renderTextBitmap("Total", std::nullopt, 80, {});
  const QImage mixed = ReceiptTicket::renderTextBitmap("Total ع", std::nullopt, 80, {});
  EXPECT_LT(inkColumns(latin).first, 40) << "left";
  EXPECT_GT(inkColumns(mixed).second, 576 - 40) << "right-aligned";
  const QImage centred = ReceiptTicket::renderTextBitmap("Total", std::nullopt, 80, TextStyles::centred());
  const auto [l, r] = inkColumns(centred);
  // The middle of 576 dots is 288; the 12 dots allow for uneven blank space around the glyphs.
  EXPECT_NEAR((l + r) / 2.0, 288, 12);
}

TEST(ReceiptPaintedLine, CompactsToItsInkWithTwoWhiteRowsAround) {
  const QImage empty = ReceiptTicket::renderTextBitmap("", std::nullopt, 80, {});
  // An empty line still has a picture, the two white rows above and the two below with nothing
  // between them.
  EXPECT_EQ(empty.size(), QSize(576, 4));
  EXPECT_EQ(headerOf(ReceiptTicket::rasterBytes(empty)).rows, 4);

  QImage picture(100, 30, QImage::Format_RGB32);
  picture.fill(ui::Palette::receiptPaper);
  // The painter is a temporary that ends with this statement, so the picture is finished before it
  // is read.
  QPainter(&picture).fillRect(10, 12, 5, 3, ui::Palette::receiptInk);
  const QImage compact = ReceiptTicket::compactTextBitmap(picture);
  // Only the height shrinks: the ink covers rows 12 to 14, so 3 rows plus 4 white ones remain,
  // with the ink now on rows 2 to 4. The width stays 100 because it sets the position on the
  // paper.
  EXPECT_EQ(compact.size(), QSize(100, 3 + 4));
  for (int y : {0, 1, 5, 6}) EXPECT_EQ(qGray(compact.pixel(11, y)), 255) << y;
  for (int y : {2, 3, 4}) EXPECT_EQ(qGray(compact.pixel(11, y)), 0) << y;
}

TEST(ReceiptRaster, MostSignificantBitFirstAndTheTailOfARowStaysClear) {
  QImage picture(10, 2, QImage::Format_RGB32);
  picture.fill(ui::Palette::receiptPaper);
  picture.setPixel(0, 0, ui::Palette::receiptInk.rgb());
  picture.setPixel(9, 0, ui::Palette::receiptInk.rgb());
  picture.setPixel(8, 1, qRgb(127, 127, 127));  // dark enough
  picture.setPixel(1, 1, qRgb(128, 128, 128));  // not
  // Ten pixels need two bytes a row. In the first row pixel 0 sets 80 and pixel 9 sets 40 in the
  // second byte; in the second row only pixel 8 is dark enough, giving 00 80. The last six bits of
  // both rows stay clear.
  EXPECT_EQ(ReceiptTicket::rasterBytes(picture), hex("1b3300 1d763000 0200 0200 8040 0080 0a 1b32"));
}

TEST(ReceiptColumns, OneRowOfThePaperWidthPaintedOnce) {
  // The cache is shared by all tests in the process, so an exact count needs an empty start.
  ReceiptTicket::clearCacheForTesting();
  ReceiptTicket t(80);
  t.arabicColumns({"12.00", "2", "قهوة عربية", "1"}, {3, 2, 6, 1}, 80, {});
  ASSERT_EQ(t.chunks().size(), 2u);
  EXPECT_EQ(t.chunks()[0], hex("1c2e 1b2100 1b6100"));
  EXPECT_EQ(headerOf(t.chunks()[1]).bytesPerRow, 72);
  EXPECT_EQ(ReceiptTicket::cacheEntries(), 1u);
  // The same row again is found in the cache: the count stays at one, and chunk 3, after a second
  // header in chunk 2, equals chunk 1.
  t.arabicColumns({"12.00", "2", "قهوة عربية", "1"}, {3, 2, 6, 1}, 80, {});
  EXPECT_EQ(ReceiptTicket::cacheEntries(), 1u);
  EXPECT_EQ(t.chunks()[3], t.chunks()[1]);
}

// The ink of a decoded picture between two x positions.
struct Ink {
  // -1 stands for no ink, and height() then gives 0 instead of counting from it.
  int left = -1, right = -1, top = -1, bottom = -1;
  int height() const { return top < 0 ? 0 : bottom - top + 1; }
};
// Takes columns from "from" up to but not including "to", and clips both to the picture, so
// neighbouring columns share no pixel.
Ink inkBetween(const QImage& picture, int from, int to) {
  Ink ink;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = std::max(0, from); x < std::min(to, picture.width()); ++x)
      if (qGray(picture.pixel(x, y)) < 128) {
        ink.left = ink.left < 0 ? x : std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        // Rows are read from the top down, so the first inked row is the top and the latest one
        // the bottom.
        ink.top = ink.top < 0 ? y : ink.top;
        ink.bottom = y;
      }
  return ink;
}

// Lines of text in a picture: bands of inked rows apart by at least three
// blank rows.
int textLines(const QImage& picture) {
  // Starting with three blank rows lets ink on the very first row count as a line. Gaps of one or
  // two rows, such as between a letter and its dots, do not start a new one.
  int lines = 0, blank = 3;
  for (int y = 0; y < picture.height(); ++y) {
    bool inked = false;
    for (int x = 0; x < picture.width() && !inked; ++x) inked = qGray(picture.pixel(x, y)) < 128;
    if (inked && blank >= 3) ++lines;
    blank = inked ? 0 : blank + 1;
  }
  return lines;
}

// A decoded print's paper, without the white edge the picture adds around it.
QImage onPaper(const test_support::EscPosPrint& print, int dots) {
  // The extra width is split evenly between the two sides, so half of it is where dot 0 of the
  // paper lies.
  const int edge = (print.picture.width() - dots) / 2;
  return print.picture.copy(edge, 0, dots, print.picture.height());
}

// Goes through the ticket's bytes and back, so the measurements are made on what a printer would
// receive, not on the picture before encoding.
QImage paintedRow(const QStringList& texts, const std::vector<int>& weights, int paper) {
  ReceiptTicket t(paper);
  t.arabicColumns(texts, weights, paper, TextStyles{true, Align::left, false, false});
  return onPaper(test_support::decodeEscPos(t.bytes(), printing::paperDots(paper)),
                 printing::paperDots(paper));
}

TEST(ReceiptColumns, TheArabicHeadingKeepsEachWordWholeInsideItsColumn) {
  using printing::PrintLocalizations;
  // Listed from left to right as they stand on the paper; read from the right, the row starts with
  // the serial number.
  QStringList heading;
  for (const char* key : {"amount", "price", "qty", "item", "sn"})
    heading << PrintLocalizations::text(QString::fromLatin1(key), QStringLiteral("ar"));
  // The weights add up to 100, so they can be used below as percentages of the usable width.
  const std::vector<int> weights{23, 23, 12, 35, 7};
  for (int paper : {58, 80}) {
    ReceiptTicket t(paper);
    t.arabicColumns(heading, weights, paper, TextStyles{true, Align::left, false, false});
    const test_support::EscPosPrint print = test_support::decodeEscPos(t.bytes(), printing::paperDots(paper));
    EXPECT_FALSE(savePrintPicture(print, QStringLiteral("receipt_heading_ar_%1mm").arg(paper)).isEmpty());
    const QImage row = onPaper(print, printing::paperDots(paper));
    const int dots = printing::paperDots(paper);
    // Eight dots stay free at either side of the paper.
    const double usable = dots - 16;
    const Ink all = inkBetween(row, 0, dots);
    ASSERT_GE(all.left, 0) << paper;
    // The 8 free dots and the 4 inside the column's border make 12 the first dot that may be
    // inked.
    EXPECT_GE(all.left, 12) << paper << " mm: ink within 11 dots of the left edge";
    EXPECT_LE(all.right, dots - 13) << paper << " mm: ink within 11 dots of the right edge";
    double from = 8;
    for (std::size_t i = 0; i < weights.size(); ++i) {
      // On 80 mm the usable width is 560, so the first column runs from 8 to 8 + 128.8 = 136.8 and
      // the next one starts there. The borders stay fractional here, so rounding does not add up
      // across the columns.
      const double to = from + usable * weights[i] / 100.0;
      // Columns stand 4 dots inside their borders; a glyph may lean out by 2.
      const Ink column = inkBetween(row, int(from), int(to));
      // This also catches an empty column, whose left is -1.
      EXPECT_GE(column.left, int(from) + 2) << paper << " mm, column " << i << " crosses its start border";
      EXPECT_LE(column.right, int(to) - 2) << paper << " mm, column " << i << " crosses its end border";
      // One line, no taller than the word painted alone on a wide column.
      const Ink alone = inkBetween(paintedRow({heading[qsizetype(i)]}, {1}, 80), 0, 576);
      EXPECT_LE(column.height(), alone.height() + 1)
          << paper << " mm, column " << i << " \"" << heading[qsizetype(i)].toStdString() << "\" was broken";
      from = to;
    }
  }
}

TEST(ReceiptColumns, WrapOnlyBetweenWordsAndShrinkAWordWiderThanItsColumn) {
  struct Case {
    const char* name;
    QString text;
    int lines;
  };
  // The middle column of 58 mm paper is about 60 dots wide.
  for (const Case& c : {Case{"two short words part at the space", "ab cd ef", 2},
                        Case{"one long word stays on one line", "abcdefghijklmnop", 1},
                        Case{"an Arabic word longer than the column", "المستلزمات", 1}}) {
    // The usable width is 384 - 16 = 368, so the middle column starts 147.2 dots in and ends at
    // 220.8, both counted from the 8 free dots. The outer columns are empty, so ink found there
    // has spilled over.
    const QImage row = paintedRow({"", c.text, ""}, {40, 20, 40}, 58);
    const Ink middle = inkBetween(row, 8 + 147, 8 + 221);
    const Ink outside = inkBetween(row, 0, 8 + 147);
    const Ink after = inkBetween(row, 8 + 221, 384);
    EXPECT_EQ(textLines(row), c.lines) << c.name;
    // Without this, a row that printed nothing would pass the two spill checks below.
    EXPECT_GT(middle.height(), 0) << c.name;
    EXPECT_EQ(outside.height(), 0) << c.name << ": ink left of the column";
    EXPECT_EQ(after.height(), 0) << c.name << ": ink right of the column";
  }
}

TEST(ReceiptPaintedLine, SignsTakeTheFaceOfTheLettersBeforeThem) {
  struct Case {
    QString text;
    QChar sign;
    QChar letter;  // the letter whose face the sign takes
  };
  // "25,00 : Total" has no letter before the colon, so there the sign takes the face of the first
  // letter after it. In the Arabic row the colon follows ع and takes the Arabic face.
  for (const Case& c : {Case{"Thank you for shopping!", '!', 'g'}, Case{"Total TTC : 25,00", ':', 'C'},
                        Case{"Merci, à bientôt.", ',', 'i'}, Case{"Sous-total : 12,50", ':', 'l'},
                        Case{"25,00 : Total", ':', 'T'}, Case{"المجموع: 25.00", ':', u'ع'}}) {
    // Gives one face name for each character, so a position in the text is also a position in the
    // list.
    const QStringList faces = ReceiptTicket::paintedFaces(c.text, 80, {});
    ASSERT_EQ(faces.size(), c.text.size()) << c.text.toStdString();
    const QString sign = faces[c.text.indexOf(c.sign)], letter = faces[c.text.indexOf(c.letter)];
    // Two empty names would be equal and let the comparison below pass without a face.
    EXPECT_FALSE(letter.isEmpty()) << c.text.toStdString();
    EXPECT_EQ(sign, letter) << c.text.toStdString() << ": the sign is drawn in " << sign.toStdString();
  }
  // Each script in its own face, digits with the Latin letters.
  const QString mixed = QStringLiteral("Total المجموع 25");
  const QStringList faces = ReceiptTicket::paintedFaces(mixed, 80, {});
  EXPECT_NE(faces[0], faces[mixed.indexOf(u'ج')]);
  EXPECT_EQ(faces[0], faces[mixed.indexOf(u'2')]);
}

TEST(ReceiptMixedRow, FiveColumnsPaintedUncached) {
  ReceiptTicket::clearCacheForTesting();
  ReceiptTicket t(58);
  t.englishMixedItemRow("24.00", "شاي بالنعناع", 58, "12.00", "2", "1");
  ASSERT_EQ(t.chunks().size(), 2u);
  EXPECT_EQ(headerOf(t.chunks()[1]).bytesPerRow, 48);
  // An item row is rarely printed twice alike, and unlike the columns above it leaves no entry in
  // the cache.
  EXPECT_EQ(ReceiptTicket::cacheEntries(), 0u);
}

TEST(ReceiptBillNumber, TheNumberLeftOfItsLabelCentred) {
  const QByteArray raster = ReceiptTicket::centeredArabicBillBytes("INV-7-001", 80);
  EXPECT_EQ(headerOf(raster).bytesPerRow, 72);
  // One band of ink shows that label and number share a line.
  EXPECT_EQ(textLines(test_support::decodeEscPos(raster, 576).picture), 1);
}

TEST(ReceiptBillNumber, ALocalNumberIsPaintedWholeInsideThePaper) {
  // The numbering's local form: "INV-LW", 32 hex digits, "-", a counter.
  const QString local = QStringLiteral("INV-LW0123456789ABCDEF0123456789ABCDEF-1234");
  // With 43 characters the number is far longer than a usual one, and 58 mm paper has only 384
  // dots for it.
  for (int paper : {58, 80}) {
    const int dots = printing::paperDots(paper);
    const QByteArray raster = ReceiptTicket::centeredArabicBillBytes(local, paper);
    const test_support::EscPosPrint print = test_support::decodeEscPos(raster, dots);
    EXPECT_FALSE(savePrintPicture(print, QStringLiteral("receipt_bill_number_ar_%1mm").arg(paper)).isEmpty());
    const Ink ink = inkBetween(onPaper(print, dots), 0, dots);
    EXPECT_GE(ink.left, 8) << paper << " mm: the number runs off the paper";
    // The last dot is dots - 1, so 8 free dots at the right end the ink at dots - 9, which is 375
    // on 58 mm.
    EXPECT_LE(ink.right, dots - 9) << paper << " mm: the number runs off the paper";
    EXPECT_LE(textLines(print.picture), 2) << paper << " mm: label and number, the number in one piece";
    // Any other language: the label above the number, in the heading type.
    const QByteArray line =
        ReceiptTicket::numberLineBytes("Bill No : ", local, paper, {true, Align::center, true, false});
    const QImage painted = onPaper(test_support::decodeEscPos(line, dots), dots);
    const Ink lineInk = inkBetween(painted, 0, dots);
    EXPECT_EQ(textLines(painted), 2) << paper << " mm: the label, then the number in one piece";
    EXPECT_GE(lineInk.left, 8) << paper;
    EXPECT_LE(lineInk.right, dots - 9) << paper;
  }
}

// ---- the cache

TEST(ReceiptLineCache, LeastRecentlyUsedGoesFirstAndHugeLinesStayOut) {
  ReceiptTicket::clearCacheForTesting();
  // 128 different lines fill the cache to its limit without pushing one out.
  for (int i = 0; i < 128; ++i) ReceiptTicket::textBytes(QString("é %1").arg(i), 80, {});
  EXPECT_EQ(ReceiptTicket::cacheEntries(), 128u);
  const std::size_t full = ReceiptTicket::cacheBytes();
  ReceiptTicket::textBytes("é 0", 80, {});  // used again: now the most recent
  // One line more than the limit, so the count stays at 128 and the oldest entry makes room.
  ReceiptTicket::textBytes("é 128", 80, {});
  EXPECT_EQ(ReceiptTicket::cacheEntries(), 128u);
  // "é 1" was the least recently used: painting it again adds it back and
  // evicts "é 2"; "é 0" stayed.
  const std::size_t before = ReceiptTicket::cacheBytes();
  // Had "é 0" been evicted, it would be painted and stored anew here in place of another line.
  ReceiptTicket::textBytes("é 0", 80, {});
  EXPECT_EQ(ReceiptTicket::cacheBytes(), before) << "a hit changes nothing";
  EXPECT_LE(ReceiptTicket::cacheBytes(), ReceiptTicket::kCacheBytes);
  EXPECT_GT(full, 0u);

  // A painted text line stops at 4096 rows; a column row of 800 lines
  // makes a raster above 512 KiB, printed but not cached.
  QString tall;
  for (int i = 0; i < 800; ++i) tall += QString("é line %1\n").arg(i);
  EXPECT_LE(headerOf(ReceiptTicket::textBytes(tall, 80, {})).rows, 4096);
  // Taken after the tall text line above, so it makes no difference whether that one was cached.
  const std::size_t entries = ReceiptTicket::cacheEntries(), bytes = ReceiptTicket::cacheBytes();
  // The row is still returned whole for printing; only storing it is skipped, so it does not push
  // out the smaller lines.
  const QByteArray huge = ReceiptTicket::columnsBytes({tall, "1"}, {5, 1}, 80, {});
  EXPECT_GT(std::size_t(huge.size()), ReceiptTicket::kCacheBytes);
  EXPECT_EQ(ReceiptTicket::cacheEntries(), entries);
  EXPECT_EQ(ReceiptTicket::cacheBytes(), bytes);
}

// ---- QR codes

TEST(ReceiptQr, PictureScaledToThePaperWithAQuietZone) {
  const printing::QrSymbol symbol = printing::makeQrSymbol("https://orbay.example/r/123");
  ASSERT_TRUE(symbol.valid());
  const int n = symbol.size;
  for (auto [paper, target] : {std::pair{80, 280}, {58, 220}}) {
    // The 8 added modules are the quiet zone, four at each side. The scale is a whole number held
    // between 2 and 8: a symbol of 29 modules would get 280 / 37 = 7 dots on 80 mm and 220 / 37 =
    // 5 on 58 mm.
    const int s = std::clamp(target / (n + 8), 2, 8);
    const QImage code = ReceiptTicket::qrBitmap("https://orbay.example/r/123", paper);
    EXPECT_EQ(code.width(), (n + 8) * s) << paper;
    // The last pixel of the quiet zone on the diagonal; the next one already belongs to the first
    // module, so the pair fixes the border to the pixel.
    EXPECT_EQ(qGray(code.pixel(4 * s - 1, 4 * s - 1)), 255) << "quiet zone";
    EXPECT_EQ(qGray(code.pixel(4 * s, 4 * s)), 0) << "the finder's corner";
    // Centring adds white at the sides up to the paper's width and leaves the height as it was.
    const QImage centred = ReceiptTicket::qrBitmap("https://orbay.example/r/123", paper, true);
    EXPECT_EQ(centred.width(), paper == 58 ? 384 : 576);
    EXPECT_EQ(centred.height(), code.height());
  }
}

TEST(ReceiptQr, NativeCommandClampsTheModuleSize) {
  const QString small = "INV-1";
  const int n = printing::makeQrSymbol(small).size;
  struct Case {
    int asked, paper, sent;
  };
  // The module size asked for is held between 1 and 8: 0 is sent as 1, 12 as 8, and 5 goes through
  // unchanged.
  for (const Case& c : {Case{0, 80, 1}, {12, 80, 8}, {5, 80, 5}}) {
    ReceiptTicket t(c.paper);
    t.nativeQrCode(small, c.asked, c.paper);
    // The length sent for the data counts the three bytes 31 50 30 as well, so the five characters
    // of INV-1 give 8. The high byte can be a plain 0 because the text is short.
    const QByteArray expected = hex("1c2e 1b6101 1d286b0400314132 00 1d286b03003143") + char(c.sent) +
                                hex("1d286b0300314530 1d286b") + char(small.size() + 3) + char(0) +
                                hex("315030") + small.toUtf8() + hex("1d286b0300315130 0a");
    EXPECT_EQ(t.bytes(), expected) << c.asked;
  }
  // Shows that the small symbol lies below the 41 modules used next.
  EXPECT_LT(n, 41);
  // A 41-module symbol on 58 mm paper: 384 / 49 = 7.
  QString text;
  while (printing::makeQrSymbol(text).size < 41) text += 'x';
  // The text grows by one character at a time, so the first symbol that is not smaller should be
  // exactly 41; the check guards the arithmetic that follows.
  ASSERT_EQ(printing::makeQrSymbol(text).size, 41);
  ReceiptTicket t(58);
  t.nativeQrCode(text, 8, 58);
  // Steps over FS . (2 bytes), the alignment (3), the model command (9) and the start of the size
  // command (7) to reach the size byte. The 8 asked for would need 49 * 8 = 392 dots, more than
  // the 384 of the paper.
  EXPECT_EQ(t.bytes().at(2 + 3 + 9 + 7), char(7));
}

// ---- tax notes

TEST(ReceiptTaxNote, DropsPercentagesWithATaxOrInclusionWord) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A line is dropped only if it has both a percentage and a tax or inclusion word, so "15% off"
  // and "Tax free" stay. Arabic digits with ٪ count too, as does a decimal comma with a space
  // before the sign. Blank lines go, and the ends of the whole text are trimmed, but the indent of
  // an inner line is kept.
  for (const Case& c : {Case{"Latte\nVAT 15% incl", "Latte"},
                        {"Latte\n15% off", "Latte\n15% off"},
                        {"Tea\n\n  \nLarge", "Tea\nLarge"},
                        {"شاي\nشامل الضريبة ١٥٪", "شاي"},
                        {"Cake\r\nGST 5,5 % excl", "Cake"},
                        {"Tax free", "Tax free"},
                        {"  Soup  ", "Soup"},
                        {"Juice\n  with ice", "Juice\n  with ice"}})
    EXPECT_EQ(ReceiptTicket::hideItemTaxNote(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---- the logo

QImage filled(int w, int h, QColor colour) {
  // The format has an alpha channel, which the transparent colour in the threshold test needs.
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(colour);
  return img;
}

TEST(ReceiptLogoPicture, EnlargedAtMostTwiceAndCentredOnThePaper) {
  struct Case {
    QSize logo;
    int paper;
    QSize picture;
    QSize ink;
  };
  // 100 x 50 is doubled to 200 x 100, and four white rows above and below make the height 108. The
  // larger logos shrink in proportion, to 200 x 200 and 440 x 50. The picture itself is always as
  // wide as the paper.
  for (const Case& c : {Case{{100, 50}, 80, {576, 108}, {200, 100}},
                        {{1000, 1000}, 58, {384, 208}, {200, 200}},
                        {{880, 100}, 80, {576, 58}, {440, 50}}}) {
    const QImage out = printing::ReceiptLogo::prepare(
        filled(c.logo.width(), c.logo.height(), ui::Palette::receiptInk), c.paper);
    EXPECT_EQ(out.size(), c.picture) << c.logo.width();
    int left = out.width(), right = -1, top = out.height(), bottom = -1;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        if (qGray(out.pixel(x, y)) == 0) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(QSize(right - left + 1, bottom - top + 1), c.ink) << c.logo.width();
    // For the first logo that is (576 - 200) / 2 = 188 white dots on the left.
    EXPECT_EQ(left, (c.picture.width() - c.ink.width()) / 2);
    EXPECT_EQ(top, 4);
  }
}

TEST(ReceiptLogoPicture, ThresholdAt200AndTransparentIsWhite) {
  struct Case {
    QColor colour;
    int grey;
  };
  // 199 is the lightest grey that prints black. The transparent colour is black underneath, so
  // only its alpha can make it come out white.
  for (const Case& c : {Case{QColor::fromRgb(199, 199, 199), 0},
                        {QColor::fromRgb(200, 200, 200), 255},
                        {QColor::fromRgba(qRgba(0, 0, 0, 0)), 255}}) {
    const QImage out = printing::ReceiptLogo::prepare(filled(40, 40, c.colour), 80);
    // The 40 x 40 logo is doubled to 80 x 80 and covers columns 248 to 327 and rows 4 to 83, so
    // this pixel lies inside it.
    EXPECT_EQ(qGray(out.pixel(288, 40)), c.grey) << c.colour.name().toStdString();
  }
}

TEST(ReceiptLogoFile, NoneForABlankPathAMissingFileOrNoPicture) {
  QTemporaryDir dir;
  const QString text = dir.filePath("logo.png");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The name ends in .png but the content is text, so load() has to judge by what it can decode.
  f.write("not a picture");
  // Closing writes the bytes out before load() opens the same path.
  f.close();
  for (const QString& path : {QString(), QString("   "), dir.filePath("missing.png"), text})
    EXPECT_FALSE(printing::ReceiptLogo::load(path, 80).has_value()) << path.toStdString();
  // A real picture from the same folder shows that the empty results above come from the inputs
  // and not from the folder or the paper width.
  const QString good = dir.filePath("good.png");
  ASSERT_TRUE(filled(100, 50, ui::Palette::receiptInk).save(good));
  const auto loaded = printing::ReceiptLogo::load(good, 80);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->size(), QSize(576, 108));
}

}  // namespace
