#pragma once
// What a text submitted in the selling screen's search box (typed, or typed
// by a keyboard-wedge scanner, or read by the camera) stands for: a box, a
// product's own barcode, a weighing-scale label or a name search. Looked up
// through the store's barcode and box-barcode indexes, so a scan reads only
// the few records that carry the code, however large the catalogue.
//
// Order of precedence for one text: a box barcode (only when it names one
// product and is no product's own barcode), then a product's barcode, then a
// scale label, then the name search. A 13-digit "21…" text that is a
// product's own barcode sells that product.
//
// Runs on a worker thread; raises when the store cannot be read.

#include <app/store/record.h>

#include <QString>

namespace pos {

struct SearchMatch {
  enum class Kind {
    reload,          // a blank text: the grid is loaded again
    box,             // one product's box barcode
    product,         // a product's own barcode
    scale,           // a scale label of one product with a price
    scaleWithoutId,  // a scale label whose product has no id: nothing to add
    names,           // no code: the grid's name search
    ambiguousBox,    // "Ambiguous box barcode"
    badCheckDigit,   // "Invalid scale barcode check digit"
    badScale,        // "Scale barcode: missing/duplicate product or invalid price"
  };
  Kind kind = Kind::reload;
  store::Record product;
  qint64 cents = 0;        // scale: the price in hundredths
  QString productCode;     // scale: the label's first seven characters
  bool nameFound = false;  // names: some product's name or second name holds the text
};

class SearchLookup {
 public:
  SearchLookup() = delete;

  // Thirteen digits beginning "21".
  static bool isScaleCode(const QString& text);
  // The EAN-13 check digit of a scale code is right.
  static bool checkDigitValid(const QString& code);
  // The match of a submitted text (trimmed here).
  static SearchMatch find(const QString& submitted);
  // The products a compact selling page's scan may mean: those whose
  // barcode is the code exactly, and those whose box barcode matches it
  // (RetailPackSales::matches); each once, store order.
  static store::RecordList codeCandidates(const QString& code);
  // Some product's lower-cased name or second name contains the text
  // (lower-cased); reads the selling screen's kept list of every product.
  static bool anyNameContains(const QString& text);
};

}  // namespace pos
