#pragma once
// Selling a product by the box as well as by the piece. A box holds a whole
// number of pieces and has a price (and maybe a barcode) of its own; stock
// counts pieces, so a box line carries the pieces per box as its stock
// ratio. Every selling screen decides and adds through these, and asks
// through RetailPackDialog.

#include <app/store/record.h>

#include <QString>

#include <optional>

namespace pos {

class RetailPackSales {
 public:
  RetailPackSales() = delete;

  // The value as text, parsed; 0 when it does not parse or is not finite.
  static double number(const store::Record& value);
  // The box barcode, trimmed (empty when none).
  static QString code(const store::Record& product);
  // Pieces per box above 1 and whole, and a box price above 0.
  static bool enabled(const store::Record& product);
  // Box selling on, a box barcode, and the scanned text (trimmed) equal to
  // it whatever the case.
  static bool matches(const store::Record& product, const QString& scanned);
  // One box into the process-wide cart: a new line, or one more on the
  // existing box line. Nothing for a product that is not box-enabled.
  static void addBox(const store::Record& product, bool taxOn);
  // The choices' texts as the dialog shows them.
  static QString boxText(const store::Record& product);  // "Box (12 pieces)"
  static QString piecePriceText(const store::Record& product);
  static QString boxPriceText(const store::Record& product);
};

}  // namespace pos
