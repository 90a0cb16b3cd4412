// What every PDF writer uses: printable currency symbols, the Arabic labels
// and direction, the built-in faces, and the layout kit on a document of its
// own (200 rows over A4 pages, in English and Arabic), read back with
// poppler's tools and rendered to PNG for a person to look at.

#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_language.h>
#include <tests/support/source_tree.h>

#include <app/printing/payment_receipt.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui/theme.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using printing::ArabicPdfSupport;
using printing::PdfAlign;
using printing::PdfColumn;
using printing::PdfCurrencySymbol;
using printing::PdfLayout;
using printing::PdfPageFormat;
using printing::PrintFonts;

// Runs a poppler tool; its standard output.
QString poppler(const QString& tool, const QStringList& args) {
  const test_support::ToolRun run = test_support::runTool(tool, args, 30000);
  // A tool that fails gives an empty string, so the caller's text checks fail instead of passing
  // on partial output.
  return run.ok() ? run.text() : QString();
}

// Returns the path, or an empty string when the file cannot be opened or is written short. The
// file closes as f goes out of scope, before a tool is given the path.
QString writePdf(const QByteArray& pdf, const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
  return path;
}

// The pages of the PDF as PNGs in the screenshots folder.
int renderPages(const QString& pdfPath, const QString& name) {
  const QString folder = (test_support::testOutputDir() + QStringLiteral("/screenshots"));
  QDir().mkpath(folder);
  // The low resolution of 60 keeps the pictures small. The last argument is only a prefix:
  // pdftoppm adds a dash, the page number and the ending.
  if (!test_support::runTool("pdftoppm", {"-png", "-r", "60", pdfPath, folder + "/" + name}).ok()) return 0;
  // Counts by pattern because the page numbers are padded with zeros in longer documents, so the
  // exact names depend on the page count.
  return int(QDir(folder).entryList({name + "-*.png"}).size());
}

TEST(PdfCurrencySymbol, SymbolsTheFacesCannotDrawPrintAsSar) {
  struct Case {
    QString symbol;
    const char* printed;
  };
  // Spaces around a symbol are trimmed before anything is decided, so three spaces print as
  // nothing and not as SAR. A dirham symbol and a private-use character also become SAR, whatever
  // currency was meant; "$", "€" and "₹" print as they are.
  for (const Case& c : {Case{" ر.س ", "SAR"},
                        {"د.إ", "SAR"},
                        {"﷼", "SAR"},
                        {QString(QChar(0x20C1)), "SAR"},
                        {QString(QChar(0xE000)), "SAR"},
                        {" $ ", "$"},
                        {"€", "€"},
                        {"₹", "₹"},
                        {"", ""},
                        {"   ", ""}})
    EXPECT_EQ(PdfCurrencySymbol::printable(c.symbol), QString::fromUtf8(c.printed)) << c.symbol.toStdString();
}

TEST(ArabicPdfSupport, LabelsAndDirectionFollowTheApplicationLanguage) {
  {
    // The inner block ends the Arabic setting before the loop below sets other languages.
    test_support::InLanguage arabic("ar");
    EXPECT_TRUE(ArabicPdfSupport::isArabic());
    EXPECT_EQ(ArabicPdfSupport::direction(), Qt::RightToLeft);
    // VAT and sales tax have Arabic labels of their own, while a name without one, such as GST, is
    // printed unchanged.
    EXPECT_EQ(ArabicPdfSupport::taxLabel("VAT"), "ضريبة القيمة المضافة");
    EXPECT_EQ(ArabicPdfSupport::taxLabel("Sales tax"), "الضريبة");
    EXPECT_EQ(ArabicPdfSupport::taxLabel("GST"), "GST");
    EXPECT_EQ(ArabicPdfSupport::tr("Rate"), "السعر");
    // Labels are matched with their exact letters: "Rate" is known, "rate" is not and comes back
    // as given. A caller that changes the case of a label loses its translation without an error.
    EXPECT_EQ(ArabicPdfSupport::tr("rate"), "rate");
    EXPECT_EQ(ArabicPdfSupport::tr("GRAND TOTAL:"), "الإجمالي النهائي:");
  }
  // French behaves like English here, because tr translates for Arabic only and otherwise returns
  // its argument.
  for (const char* other : {"en", "fr"}) {
    test_support::InLanguage language(other);
    EXPECT_FALSE(ArabicPdfSupport::isArabic()) << other;
    EXPECT_EQ(ArabicPdfSupport::direction(), Qt::LeftToRight);
    EXPECT_EQ(ArabicPdfSupport::taxLabel("VAT"), "VAT");
    EXPECT_EQ(ArabicPdfSupport::tr("Rate"), "Rate");
  }
}

// The face follows the language code passed in, not the application language. Urdu shares the
// Arabic face, and the regular and bold styles differ in their flag, not in the family name.
TEST(PrintFonts, RightToLeftLanguagesPrintInNotoSansArabic) {
  for (const char* code : {"ar", "ur"}) {
    const printing::PdfFontPair pair = PrintFonts::pdf(code);
    EXPECT_EQ(pair.regular.family, "Noto Sans Arabic") << code;
    EXPECT_EQ(pair.bold.family, "Noto Sans Arabic") << code;
    EXPECT_FALSE(pair.regular.bold);
    EXPECT_TRUE(pair.bold.bold);
  }
  for (const char* code : {"en", "bn", "fr", "tr"})
    EXPECT_EQ(PrintFonts::pdf(code).regular.family, "Roboto") << code;
  // ArabicPdfSupport has a pair of its own in another family, so the two sources of fonts are not
  // interchangeable.
  EXPECT_EQ(ArabicPdfSupport::regular().family, "DejaVu Sans");
  EXPECT_EQ(ArabicPdfSupport::bold().family, "DejaVu Sans");
}

TEST(PrintFonts, EachFaceIsDecodedOnce) {
  (void)ArabicPdfSupport::fonts();
  (void)PrintFonts::pdf("en");
  (void)PrintFonts::pdf("ar");
  // The three calls above load each family first, so the count no longer depends on which tests
  // ran earlier. Three families in regular and bold make 6.
  const int decoded = printing::builtInFacesDecoded();
  EXPECT_EQ(decoded, 6);
  // Repeats the work with a language that shares the Arabic faces and with a whole receipt; if any
  // of it decoded a face again, the count would rise above 6.
  for (int i = 0; i < 3; ++i) {
    (void)ArabicPdfSupport::fonts();
    (void)PrintFonts::pdf("ur");
    (void)printing::paymentReceiptPdf({});
  }
  EXPECT_EQ(printing::builtInFacesDecoded(), decoded);
  EXPECT_THROW(printing::builtInFace("no-such-face"), std::runtime_error);
}

// ---- the layout kit

struct LongDocument {
  // The finished file and the layout's own page count travel together, so that the tests can
  // compare the count with what poppler reads from the file.
  QByteArray pdf;
  int pages = 0;
};

// Builds the same list in either language. Only the texts, the faces and the direction change, so
// differences in the page count come from those and not from the number of rows.
LongDocument stockList(bool arabic) {
  PdfLayout doc(PdfPageFormat::a4(), arabic ? PrintFonts::pdf("ar") : PrintFonts::pdf("en"),
                arabic ? Qt::RightToLeft : Qt::LeftToRight);
  doc.text(arabic ? "قائمة المخزون" : "Stock list", ui::docType::title, true, PdfAlign::center);
  doc.text(arabic ? "مؤسسة النور التجارية" : "Al Noor Trading", ui::docType::small, false, PdfAlign::start,
           ui::Palette::documentMuted);
  doc.gap(12);
  const std::vector<PdfColumn> columns{{arabic ? "رقم" : "No", 0.6, PdfAlign::start},
                                       {arabic ? "الصنف" : "Item", 3, PdfAlign::start},
                                       {arabic ? "الكمية" : "Qty", 1, PdfAlign::end},
                                       {arabic ? "السعر" : "Rate", 1.2, PdfAlign::end}};
  std::vector<QStringList> rows;
  // Every 17th row, 11 of the 200, has a name too long for its cell, so rows of unequal height
  // meet the page ends. Row 17 for example has quantity 17 % 9 + 1 = 9 and rate 21.25.
  for (int i = 1; i <= 200; ++i)
    rows.push_back(
        {QString::number(i),
         (arabic ? QStringLiteral("صنف رقم ") : QStringLiteral("Item number ")) + QString::number(i) +
             (i % 17 == 0 ? QStringLiteral(" with a long name that wraps onto a second line of its cell")
                          : QString()),
         QString::number(i % 9 + 1), QString::number(i * 1.25, 'f', 2)});
  doc.table(columns, rows);
  // The footer is given as a function because the total is known only once the rows have been laid
  // out; it gets the page and the total as arguments.
  doc.pageNumbers([arabic](int n, int of) {
    return arabic ? QStringLiteral("صفحة %1 من %2").arg(n).arg(of)
                  : QStringLiteral("Page %1 of %2").arg(n).arg(of);
  });
  return {doc.toPdf("Stock list"), doc.pageCount()};
}

TEST(PdfLayout, TwoHundredRowsFlowOverPagesWithTheHeadingRepeated) {
  QTemporaryDir dir;
  const LongDocument english = stockList(false);
  // At least three pages are needed so that one of them is neither the first nor the last.
  ASSERT_GE(english.pages, 3);
  const QString path = writePdf(english.pdf, dir.filePath("stock_en.pdf"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(poppler("pdfinfo", {path})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(english.pages))));
  // A4 is 595.28 by 841.89 points; the second form allows for a pdfinfo that prints rounded sizes.
  EXPECT_TRUE(poppler("pdfinfo", {path}).contains("595.28 x 841.89 pts") ||
              poppler("pdfinfo", {path}).contains("595 x 842 pts"));
  int rowsSeen = 0;
  for (int page = 1; page <= english.pages; ++page) {
    // Equal -f and -l values read a single page, so a heading or footer missing from one page
    // cannot be hidden by another. -layout keeps the cells of a row on one line, which the heading
    // pattern and the footer position rely on, and "-" sends the text to standard output.
    const QString text = poppler(
        "pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
    EXPECT_TRUE(text.contains(QRegularExpression("No\\s+Item\\s+Qty\\s+Rate"))) << "heading on page " << page;
    const QString footer = QStringLiteral("Page %1 of %2").arg(page).arg(english.pages);
    ASSERT_TRUE(text.contains(footer)) << page;
    // The page number stands at the right end of its line.
    const QString footerLine = text.split('\n').filter(footer).value(0);
    EXPECT_GT(footerLine.indexOf(footer), footerLine.size() / 2) << footerLine.toStdString();
    // A wrapped name has its number near the start, so its second line does not match and the row
    // counts once.
    rowsSeen += int(text.split('\n').filter(QRegularExpression("Item number \\d+")).size());
  }
  EXPECT_EQ(rowsSeen, 200) << "every row once, none cut off at a page end";
  EXPECT_EQ(renderPages(path, "pdf_kit_stock_en"), english.pages);
}

LongDocument english() { return stockList(false); }

TEST(PdfLayout, ArabicFlowsRightToLeftOnTheSamePages) {
  QTemporaryDir dir;
  const LongDocument arabic = stockList(true);
  ASSERT_GE(arabic.pages, 3);
  const QString path = writePdf(arabic.pdf, dir.filePath("stock_ar.pdf"));
  EXPECT_TRUE(poppler("pdfinfo", {path})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(arabic.pages))));
  // Shaped Arabic does not read back as text; the embedded faces and the
  // pictures show it.
  const QString fonts = poppler("pdffonts", {path});
  // Searched for as a part of the output, because an embedded subset usually has a prefix before
  // the name of its face.
  EXPECT_TRUE(fonts.contains("NotoSansArabic")) << fonts.toStdString();
  EXPECT_GE(arabic.pages, english().pages) << "the taller face takes as many pages at least";
  EXPECT_EQ(renderPages(path, "pdf_kit_stock_ar"), arabic.pages);
}

TEST(PdfLayout, ARollPageIsAsHighAsItsContent) {
  PdfLayout shortRoll(PdfPageFormat::roll80mm(), PrintFonts::pdf("en"));
  shortRoll.text("One line", ui::docType::body);
  PdfLayout longRoll(PdfPageFormat::roll80mm(), PrintFonts::pdf("en"));
  for (int i = 0; i < 60; ++i)
    longRoll.row("Line", QString::number(i), ui::docType::body, false, ui::docType::body, true);
  EXPECT_EQ(shortRoll.pageCount(), 1);
  EXPECT_EQ(longRoll.pageCount(), 1) << "a roll never breaks";
  // 80 mm is 80 / 25.4 * 72 = 226.77 points.
  EXPECT_DOUBLE_EQ(shortRoll.pageSize().width(), 226.77);
  // Sixty rows against one line, yet only ten times the height is asked for, since the fixed space
  // at the top and bottom counts in both.
  EXPECT_GT(longRoll.pageSize().height(), 10 * shortRoll.pageSize().height());
  // The page ends 24 points below the last content, give or take one point.
  EXPECT_NEAR(shortRoll.pageSize().height(), shortRoll.contentBottom() + 24, 1.0);
}

}  // namespace
