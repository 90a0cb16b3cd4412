// The catalogue PDF as outside programs see it: the page size and texts
// through poppler, the pages rendered to pictures, each Code 128 symbol
// read back by ZXing, the pictures embedded once, and the barcode that
// Code 128 cannot hold.

#include <app/catalog_pages/catalogue_pdf.h>
#include <app/catalog_pages/code128_symbol.h>
#include <tests/support/source_tree.h>

#include <tests/support/outside_tool.h>
#include <tests/support/temp_data_root.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

// Must come before the ZXing header: it makes Result::text() return a UTF-8 std::string, which
// code128In() hands to QString::fromStdString.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using catalog_pages::cataloguePdf;
using store::Record;

// A tool that fails is reported as a test failure with its error output, and the empty text
// returned lets the caller run on to its own checks.
QString poppler(const QString& tool, const QStringList& args) {
  const test_support::ToolRun run = test_support::runTool(tool, args);
  if (!run.ok()) {
    ADD_FAILURE() << tool.toStdString() << " failed: " << run.err.toStdString();
    return {};
  }
  return run.text();
}

// Creates the folder when it is missing. The path is absolute so that pdftoppm gets the same place
// whatever directory it runs in.
QString outputFolder() {
  const QString dir = (test_support::testOutputDir() + QStringLiteral("/screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

// Renders every page to a PNG kept with the screenshots; the pictures.
std::vector<QImage> render(const QString& pdf, const QString& name, int dpi = 150) {
  // pdftoppm appends a dash and the page number to this base. Pictures left from an earlier run
  // are removed first, because a longer document then would leave extra pages that the listing
  // below would pick up.
  const QString base = outputFolder() + "/" + name;
  for (const QString& old : QDir(outputFolder()).entryList({name + "-*.png"}))
    QFile::remove(outputFolder() + "/" + old);
  poppler("pdftoppm", {"-png", "-r", QString::number(dpi), pdf, base});
  std::vector<QImage> pages;
  // Sorting by name gives page order, since pdftoppm pads the page numbers to one width.
  QStringList files = QDir(outputFolder()).entryList({name + "-*.png"}, QDir::Files, QDir::Name);
  for (const QString& f : files) pages.emplace_back(outputFolder() + "/" + f);
  return pages;
}

// The Code 128 symbols of a rendered page, each once. The page is read in
// overlapping tiles of one column of cells each, small enough to hold one
// symbol: the reader is asked for one symbol at a time (its search for
// several compares equal texts, which the copies of one product are).
QStringList code128In(const QImage& page, int dpi) {
  // Pixels per point, so that the tile sizes and distances below can be given in points at any
  // resolution: 150 dpi gives about 2.08, and a 100 point tile is 208 pixels high.
  const double px = dpi / 72.0;
  struct Found {
    QString text;
    int half;
    double y;
  };
  std::vector<Found> found;
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  for (int half = 0; half < 2; ++half) {
    const int x0 = half * grey.width() / 2;
    // Tiles are 100 points high and start every 50, so a symbol up to 50 points high lies whole in
    // at least one of them: one from 70 to 110 is cut by the tile at 100 but complete in the tile
    // at 50. The last tiles may reach past the bottom edge, which QImage::copy allows.
    for (double top = 0; top * px < grey.height(); top += 50) {
      const QImage tile = grey.copy(x0, int(top * px), grey.width() / 2, int(100 * px));
      // The view borrows the tile's pixels, so the tile must live until the read is done. The row
      // length is passed because QImage pads its rows to four bytes, which would otherwise skew
      // widths that are not a multiple of four.
      const ZXing::ImageView view(tile.constBits(), tile.width(), tile.height(), ZXing::ImageFormat::Lum,
                                  int(tile.bytesPerLine()));
      ZXing::DecodeHints hints;
      hints.setFormats(ZXing::BarcodeFormat::Code128);
      const ZXing::Result r = ZXing::ReadBarcode(view, hints);
      if (!r.isValid()) continue;
      // The middle of the symbol's left edge, in points from the top of the page. With edges at
      // pixels 50 and 100 in the tile starting at 200, that is 200 + 75 / 2.08, about 236.
      const double y = top + (r.position().topLeft().y + r.position().bottomLeft().y) / 2.0 / px;
      const QString text = QString::fromStdString(r.text());
      // Overlapping tiles can read one symbol twice, at nearly the same height. Copies of one
      // product carry equal texts, so text alone cannot tell them apart; a symbol in the other
      // half, or 40 points or more away, counts as another one.
      const bool seen = std::any_of(found.begin(), found.end(), [&](const Found& f) {
        return f.text == text && f.half == half && std::abs(f.y - y) < 40;
      });
      if (!seen) found.push_back({text, half, y});
    }
  }
  QStringList out;
  for (const Found& f : found) out << f.text;
  return out;
}

QString pngFile(const QString& path, const QColor& colour, QSize size = {40, 30}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// Missing values leave their key out of the record instead of storing an empty text. The category
// is tested for null and not for emptiness, so an empty but non-null category would be stored. The
// price is a Record so that a caller can pass other kinds of value than a number.
Record item(const char* id, const QString& name, const QString& category, const QString& barcode,
            const QString& image = {}, const Record& price = 12.5) {
  Record r{{"id", id}, {"name", name.toStdString()}, {"retailPrice", price}};
  if (!category.isNull()) r["categoryName"] = category.toStdString();
  if (!barcode.isEmpty()) r["barcode"] = barcode.toStdString();
  if (!image.isEmpty()) r["image"] = image.toStdString();
  return r;
}

class CataloguePdf : public test_support::DataTest {
 protected:
  // The file is closed when f goes out of scope, so its bytes are on disk before the caller passes
  // the path to an outside tool. The folder vanishes with the fixture.
  QString write(const QByteArray& pdf, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    return path;
  }
  QByteArray build(const store::RecordList& items) {
    return cataloguePdf(items, catalog_pages::cataloguePdfFonts(),
                        catalog_pages::CatalogueTexts::translated());
  }
  QTemporaryDir dir;
};

TEST_F(CataloguePdf, SectionsCellsSymbolsAndPageNumbersAsAReaderSeesThem) {
  // Tea and Green Apple share the red picture and Croissant has the blue one, so three cells show
  // a picture while the file should hold two image objects.
  const QString red = pngFile(dir.filePath("red.png"), QColor(200, 30, 30));
  const QString blue = pngFile(dir.filePath("blue.png"), QColor(30, 30, 200), {30, 60});
  store::RecordList items;
  items.push_back(item("1", "Tea", "drinks", "100001", red));
  items.push_back(item("2", "Croissant", "Bakery", "CR-7", blue));
  items.push_back(item("3", "Green Apple", "apple", "", red));  // no barcode: an empty box
  items.push_back(item("4", "Loose Leaf", QString(), "X9"));    // no category, no picture
  for (int i = 0; i < 3; ++i) items.push_back(item("5", "Scone", "Bakery", "SC1"));  // 3 copies
  items.push_back(item("6", QString::fromUtf8("شاي بالنعناع"), "drinks", "100002"));
  const QByteArray pdf = build(items);
  const QString path = write(pdf, "menu.pdf");

  EXPECT_TRUE(poppler("pdfinfo", {path}).contains("595.28 x 841.89 pts"))
      << poppler("pdfinfo", {path}).toStdString();
  const QString text = poppler("pdftotext", {"-layout", path, "-"});
  EXPECT_TRUE(text.contains("Restaurant Item Menu"));
  // A missing heading gives -1. The assertion on the first and the chain of comparisons after it
  // therefore also prove that the other three were found.
  const qsizetype apple = text.indexOf("APPLE"), bakery = text.indexOf("BAKERY"),
                  drinks = text.indexOf("DRINKS"), none = text.indexOf("UNCATEGORIZED");
  ASSERT_GE(apple, 0);
  EXPECT_LT(apple, bakery) << "sections by name whatever the case";
  EXPECT_LT(bakery, drinks);
  EXPECT_LT(drinks, none) << "the product without a category under UNCATEGORIZED";
  // Takes what follows "Pages:" up to the end of that line. Output without it turns into 0, which
  // the assertion below catches.
  const int pages = poppler("pdfinfo", {path}).section("Pages:", 1).trimmed().section('\n', 0, 0).toInt();
  ASSERT_GE(pages, 1);
  EXPECT_TRUE(text.contains(QStringLiteral("Page 1 / %1").arg(pages)));
  EXPECT_EQ(text.count("Scone"), 3) << "3 copies give 3 cells";
  EXPECT_EQ(text.count("No Image"), 5) << "the loose leaf, the three scones and the mint tea";
  EXPECT_TRUE(text.contains("Price : 12.5"));
  // Each distinct picture once in the file, however many cells show it.
  EXPECT_EQ(pdf.count("/Subtype /Image"), 2);

  QStringList decoded;
  for (const QImage& page : render(path, "catalogue_pdf")) decoded << code128In(page, 150);
  // The symbols come out column by column within a page, not in product order, so both sides are
  // compared sorted. Eight cells give seven symbols.
  decoded.sort();
  EXPECT_EQ(decoded, (QStringList{"100001", "100002", "CR-7", "SC1", "SC1", "SC1", "X9"}))
      << "every symbol reads as its product's barcode; the apple's box stays empty";
}

TEST_F(CataloguePdf, ArabicNamesAreShapedInTheBuiltInFace) {
  store::RecordList items{item("1", QString::fromUtf8("كبسة دجاج"), QString::fromUtf8("أطباق"), "55")};
  const QString path = write(build(items), "arabic.pdf");
  const QString fonts = poppler("pdffonts", {path});
  EXPECT_TRUE(fonts.contains("DejaVuSans")) << fonts.toStdString();
  EXPECT_FALSE(fonts.contains("Helvetica")) << "no face of the viewer's own";
  // Shaped: the text layer holds the letters' joined forms (Arabic
  // presentation forms), not the bare letters one by one.
  const QString text = poppler("pdftotext", {path, "-"});
  const bool joined = std::any_of(text.begin(), text.end(),
                                  [](QChar c) { return c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF; });
  EXPECT_TRUE(joined) << text.toStdString();
  render(path, "catalogue_pdf_arabic");
}

TEST_F(CataloguePdf, ManyCellsFlowOverPagesWithTheTitleAndNumberOnEach) {
  store::RecordList items;
  for (int i = 0; i < 40; ++i)
    items.push_back(
        item("p", QStringLiteral("Item %1").arg(i, 2, 10, QChar('0')), "Long", QStringLiteral("B%1").arg(i)));
  const QString path = write(build(items), "long.pdf");
  const int pages = poppler("pdfinfo", {path}).section("Pages:", 1).trimmed().section('\n', 0, 0).toInt();
  // Three pages or more make sure there is a page in the middle as well as a first and a last one.
  ASSERT_GE(pages, 3);
  int cells = 0;
  for (int p = 1; p <= pages; ++p) {
    const QString text =
        poppler("pdftotext", {"-layout", "-f", QString::number(p), "-l", QString::number(p), path, "-"});
    EXPECT_TRUE(text.contains("Restaurant Item Menu")) << p;
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(p).arg(pages))) << p;
    // The names run from Item 00 to Item 39, padded to two digits so that the pattern matches each
    // name once. The sum over the pages would exceed 40 if a cell were repeated.
    cells += int(text.count(QRegularExpression("Item \\d\\d")));
  }
  EXPECT_EQ(cells, 40) << "no cell lost between pages";
}

TEST_F(CataloguePdf, ABarcodeCode128CannotHoldNamesItsProduct) {
  store::RecordList items{item("1", "Tea", "Drinks", "100"),
                          item("2", "Falafel", "Food", QString::fromUtf8("١٢٣"))};
  try {
    // Tea's barcode is fine, yet one bad barcode must stop the whole document; the exception is
    // the expected way out of this block.
    build(items);
    ADD_FAILURE() << "no document for a barcode outside Code 128";
  } catch (const catalog_pages::CataloguePdfError& e) {
    const QString why = QString::fromUtf8(e.what());
    EXPECT_TRUE(why.contains("Falafel")) << why.toStdString();
    EXPECT_TRUE(why.contains(QString::fromUtf8("١٢٣"))) << why.toStdString();
  }
  struct Case {
    const char* text;
    bool encodes;
  };
  for (const Case& c : {Case{"100001", true}, Case{"caf\xc3\xa9", true}, Case{"", false},
                        Case{"\xd9\xa1\xd9\xa2\xd9\xa3", false}})
    EXPECT_EQ(
        [&] {
          // An exception and an empty set of bars both count as not encodable. The accented letter
          // passes, so the limit is not plain ASCII, while the Arabic-Indic digits are refused.
          try {
            return !catalog_pages::code128Bars(QString::fromUtf8(c.text)).bars.empty();
          } catch (const catalog_pages::BarcodeError&) {
            return false;
          }
        }(),
        c.encodes)
        << c.text;
}

TEST(CataloguePicks, CopiesExpandInPickOrderAndAGoneIdIsSkipped) {
  const store::RecordList products{item("a", "Tea", "D", ""), item("b", "Bun", "B", "")};
  // The result follows the picks and not the product list, so b comes before a, and the four
  // copies of the unknown id add nothing.
  const store::RecordList out = catalog_pages::expandSelection(products, {{"b", 2}, {"gone", 4}, {"a", 1}});
  QStringList ids;
  for (const Record& r : out) ids << store::text(r, "id");
  EXPECT_EQ(ids, (QStringList{"b", "b", "a"}));
}

TEST(CataloguePicks, PriceTextFallsBackInOrder) {
  struct Case {
    Record product;
    const char* shown;
  };
  // A null retail price falls through to the next field, but an empty text does not: it ends the
  // search and shows 0 although price holds 4. The number's own form is kept, so the integer 12
  // shows as 12 and the floating 12.0 as 12.0.
  const Case cases[] = {
      {Record{{"retailPrice", 12.5}, {"price", 3}}, "12.5"},
      {Record{{"retailPrice", nullptr}, {"price", 12}}, "12"},
      {Record{{"price", 12.0}}, "12.0"},
      {Record{{"dineInPrice", "7"}}, "7"},
      {Record{{"retailPrice", ""}, {"price", 4}}, "0"},
      {Record::object(), "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalog_pages::catalogPriceText(c.product), QString(c.shown)) << c.product.dump();
}

}  // namespace
