#pragma once
// The printable catalogue: A4 pages with one section per category and, for
// every copy of every picked product, a cell with its picture, price, name,
// category and the Code 128 symbol of its barcode.
//
// One face for every text (DejaVu Sans, built into the program), so the
// document looks the same on every computer and Arabic names are shaped.
// Each distinct picture is read, cropped and embedded once, however many
// cells show it. Building runs on any thread: the faces are registered
// first by cataloguePdfFonts() on the UI thread.

#include <app/printing/pdf_text_support.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace catalog_pages {

inline constexpr const char* kCataloguePdfName = "Category_Wise_Item_Menu.pdf";

// A reason in the user's words (a barcode Code 128 cannot hold names its
// product).
class CataloguePdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The product's category name as the screen gives it ("Uncategorized" when
// its category matches none).
QString categoryKey(const store::Record& product);

// The price a cell shows: `retailPrice`, else `price`, else `dineInPrice`
// in their stored text form; "0" when none is there or the text is empty.
QString catalogPriceText(const store::Record& product);

// The picked products, each as many times as its copies, in pick order; a
// picked id without a product is skipped.
store::RecordList expandSelection(const store::RecordList& products, const QList<QPair<QString, int>>& picks);

// The faces the document uses, registered with the font database.
printing::PdfFontPair cataloguePdfFonts();

// The document's words, looked up on the UI thread before building.
struct CatalogueTexts {
  QString title;       // "Restaurant Item Menu"
  QString price;       // "Price : @arg0"
  QString noImage;     // "No Image"
  QString page;        // "Page @arg0 / @arg1"
  QString badBarcode;  // "The barcode \"@arg0\" of @arg1 cannot be written as Code 128"
  static CatalogueTexts translated();
};

// The document of `items` (records with `categoryName`). Throws
// CataloguePdfError.
QByteArray cataloguePdf(const store::RecordList& items, const printing::PdfFontPair& fonts,
                        const CatalogueTexts& texts);

}  // namespace catalog_pages
